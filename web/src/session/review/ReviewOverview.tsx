// The Overview tab: biggest gap, influence score, highlights, call record and chapters.
import { memo, useMemo } from 'react';
import { ActionIcon, Badge, Button, Tooltip } from '@mantine/core';
import { ArrowRight, X } from 'lucide-react';
import type { ScopedT } from '../../i18n';
import { MicroLabel, NumberedRow, NumberedText, ReviewSection, SectionHeader, chipButtonProps } from './SectionParts';
import { findBiggestGap, formatClock } from './model';
import { BIGGEST_GAP_OPEN_KEY, useStoredFlag } from './useStoredFlag';
import { LEVERS, type CallStats, type Chapter, type Lever, type PostCallAnalysis, type PostCallReview, type ReviewBullet, type ReviewMoment } from './types';

export const REASON_KEYS: Record<string, string> = {
  disabled_by_config: 'skippedReasons.disabledByConfig',
  seller_not_identified: 'skippedReasons.sellerNotIdentified',
  seller_no_utterances: 'skippedReasons.sellerNoUtterances',
  buyer_not_identified: 'skippedReasons.buyerNotIdentified',
  no_buyer: 'skippedReasons.noBuyer',
  no_transcript: 'skippedReasons.noTranscript',
  llm_error: 'influence.failed',
};

/** The text of a reason code; the "unavailable" text for none or an unknown one. */
export const reasonText = (reason: string | undefined, t: ScopedT): string => t(REASON_KEYS[reason ?? ''] ?? 'influence.unavailable');

const LEVER_KEY: Record<Lever, string> = {
  gravitas: 'influence.levers.gravitas',
  empathy: 'influence.levers.empathy',
  objectionHandling: 'influence.levers.objectionHandling',
  probingQuestions: 'influence.levers.probingQuestions',
};

type Verdict = 'onTarget' | 'low' | 'high' | 'long';

export function talkRatioVerdict(r: number): Verdict {
  if (r < 0.35) return 'low';
  if (r > 0.6) return 'high';
  return 'onTarget';
}
export const questionsVerdict = (n: number): Verdict => (n >= 5 ? 'onTarget' : 'low');
export const monologueVerdict = (ms: number): Verdict => (ms <= 120_000 ? 'onTarget' : 'long');

const DIM = 'var(--mantine-color-dimmed)';
const HAIRLINE = 'color-mix(in srgb, var(--mantine-color-default-border) 45%, transparent)';

export function ShowGapButton({ t }: { t: ScopedT }) {
  const [open, setOpen] = useStoredFlag(BIGGEST_GAP_OPEN_KEY, true);
  if (open) return null;
  return (
    <Button size="compact-sm" variant="default" {...chipButtonProps()} onClick={() => setOpen(true)} data-testid="show-gap">
      {t('overview.showGap')}
    </Button>
  );
}

function BiggestGapCard({ lever, openCount, onReviewMoments, t }: { lever: Lever; openCount: number; onReviewMoments: () => void; t: ScopedT }) {
  const [open, setOpen] = useStoredFlag(BIGGEST_GAP_OPEN_KEY, true);
  if (!open) return null;
  const tone = openCount > 0 ? 'neutral' : 'do';
  const name = t(LEVER_KEY[lever]);
  return (
    <ReviewSection tone={tone} label={t('overview.reviewMoments')} density="compact">
      <div data-testid="gap-card">
        <SectionHeader
          label={name}
          tone={tone}
          count={openCount > 0 ? openCount : null}
          density="compact"
          trailing={
            <ActionIcon variant="subtle" color="gray" size="sm" aria-label={t('overview.hideGap')} onClick={() => setOpen(false)}>
              <X size={13} />
            </ActionIcon>
          }
        />
        <div style={{ display: 'flex', flexWrap: 'wrap', alignItems: 'center', gap: 12 }}>
          <span style={{ fontSize: 'var(--mantine-font-size-md)', maxWidth: '78ch' }}>
            {openCount > 0 ? t('overview.biggestGap', { lever: name, count: openCount }) : t('overview.noGap')}
          </span>
          {openCount > 0 && (
            <Button size="compact-sm" variant="default" rightSection={<ArrowRight size={12} />} onClick={onReviewMoments}>
              {t('overview.reviewMoments')}
            </Button>
          )}
        </div>
      </div>
    </ReviewSection>
  );
}

function InfluenceSection({ review, t }: { review: PostCallReview | null; t: ScopedT }) {
  const influence = review?.status === 'completed' ? review.influence : undefined;
  let body;
  if (!influence) {
    let text: string;
    if (!review) text = t('influence.unavailable');
    else if (review.status === 'failed') text = t('influence.failed');
    else text = reasonText(review.reason, t);
    body = <div style={{ color: DIM, fontSize: 'var(--mantine-font-size-md)' }} data-testid="influence-note">{text}</div>;
  } else {
    body = (
      <>
        <div style={{ display: 'flex', flexWrap: 'wrap', alignItems: 'center', rowGap: 16 }}>
          {typeof influence.composite === 'number' && (
            <div style={{ marginRight: 28, whiteSpace: 'nowrap' }} data-testid="influence-composite">
              <span style={{ fontWeight: 700, fontSize: '2.125rem', fontVariantNumeric: 'tabular-nums' }}>{influence.composite.toFixed(1)}</span>{' '}
              <span style={{ color: DIM, fontSize: 'var(--mantine-font-size-label, 12.5px)' }}>{t('influence.outOfTen')}</span>
            </div>
          )}
          <div style={{ display: 'grid', gridTemplateColumns: 'repeat(auto-fit, minmax(120px, 1fr))', rowGap: 20, minWidth: 240, flex: 1 }}>
            {LEVERS.map((lever) => {
              const s = influence.levers[lever];
              return (
                <div key={lever} style={{ borderInlineStart: `1px solid ${HAIRLINE}`, padding: '0 20px', display: 'flex', flexDirection: 'column', gap: 9 }} data-testid={`lever-${lever}`}>
                  <MicroLabel>{t(LEVER_KEY[lever])}</MicroLabel>
                  {typeof s?.score === 'number' ? (
                    <span>
                      <span style={{ fontWeight: 700, fontSize: 'var(--mantine-font-size-xl)', fontVariantNumeric: 'tabular-nums' }}>{s.score}</span>
                      <span style={{ color: DIM, fontSize: 'var(--mantine-font-size-label, 12.5px)', fontWeight: 500 }}>/10</span>
                    </span>
                  ) : (
                    <Tooltip label={s?.rationale || t('influence.notObserved')} withArrow multiline maw={260}>
                      <span style={{ color: DIM, fontWeight: 700, fontSize: 'var(--mantine-font-size-xl)', alignSelf: 'flex-start' }} tabIndex={0}>—</span>
                    </Tooltip>
                  )}
                </div>
              );
            })}
          </div>
        </div>
        {typeof influence.composite !== 'number' && (
          <div style={{ color: DIM, fontSize: 'var(--mantine-font-size-md)', marginTop: 12 }}>{t('influence.compositeUnavailable')}</div>
        )}
      </>
    );
  }
  return (
    <ReviewSection tone="neutral" label={t('influence.title')} density="compact">
      <SectionHeader label={t('influence.title')} tone="neutral" count={null} density="compact" />
      {body}
    </ReviewSection>
  );
}

function HighlightsSection({ bullets, title, empty, tone }: { bullets: ReviewBullet[]; title: string; empty: string; tone: 'do' | 'neutral' }) {
  return (
    <ReviewSection tone={tone} label={title} density="compact">
      <SectionHeader label={title} tone={tone} count={bullets.length} density="compact" />
      {bullets.length === 0 ? (
        <div style={{ color: DIM, fontSize: 'var(--mantine-font-size-md)', paddingLeft: 31 }}>{empty}</div>
      ) : (
        bullets.map((b, i) => <NumberedText key={i} index={i} text={b.text} tone={tone} />)
      )}
    </ReviewSection>
  );
}

function Chip({ verdict, target, t }: { verdict: Verdict; target: string; t: ScopedT }) {
  return (
    <Tooltip label={t(`stats.targets.${target}`)} withArrow>
      <Badge variant="default" radius={6} className="vtr-verdict" data-verdict={verdict}>
        {t(`stats.verdicts.${verdict}`)}
      </Badge>
    </Tooltip>
  );
}

function RecordRow({ label, value, note, nowrap = false }: { label: string; value: React.ReactNode; note?: React.ReactNode; nowrap?: boolean }) {
  return (
    <div className="vtr-record-row" style={{ flexWrap: nowrap ? 'nowrap' : 'wrap' }} data-testid="record-row">
      <span style={{ width: 190, maxWidth: '45%', flex: 'none' }}>
        <MicroLabel>{label}</MicroLabel>
      </span>
      <span style={{ fontSize: 'var(--mantine-font-size-md)', fontWeight: 600, fontVariantNumeric: 'tabular-nums', minWidth: 0 }}>{value}</span>
      {note}
    </div>
  );
}

const noteStyle = { color: DIM, fontSize: 'var(--mantine-font-size-label, 12.5px)' } as const;

function CallRecordSection({ review, analysis, chapters, moments, t }: { review: PostCallReview | null; analysis: PostCallAnalysis | null; chapters: Chapter[]; moments: ReviewMoment[]; t: ScopedT }) {
  const completed = review?.status === 'completed' ? review : null;
  const stats: CallStats | null = completed?.stats ?? null;
  const na = t('stats.notAvailable');
  const coaching = moments.filter((m) => m.kind === 'coaching');
  const open = coaching.filter((m) => m.kind === 'coaching' && m.outcome === 'not_followed').length;
  const hints = analysis?.hints.length ?? 0;
  const roster = completed?.roster ?? [];
  return (
    <ReviewSection tone="neutral" label={t('overview.title')} density="compact">
      <SectionHeader label={t('overview.title')} tone="neutral" count={null} density="compact" />
      <RecordRow label={t('overview.rows.duration')} value={stats?.durationMs != null ? formatClock(stats.durationMs) : na} />
      <RecordRow
        label={t('overview.rows.talkRatio')}
        value={stats?.talkRatio != null ? `${Math.round(stats.talkRatio * 100)}%` : na}
        note={stats?.talkRatio != null && <Chip verdict={talkRatioVerdict(stats.talkRatio)} target="talkRatio" t={t} />}
      />
      <RecordRow
        label={t('overview.rows.questions')}
        value={stats?.questionCount != null ? stats.questionCount : na}
        note={stats?.questionCount != null && <Chip verdict={questionsVerdict(stats.questionCount)} target="questions" t={t} />}
      />
      <RecordRow
        label={t('overview.rows.longestMonologue')}
        value={stats?.longestMonologueMs != null ? formatClock(stats.longestMonologueMs) : na}
        note={stats?.longestMonologueMs != null && <Chip verdict={monologueVerdict(stats.longestMonologueMs)} target="longestMonologue" t={t} />}
      />
      {coaching.length > 0 && (
        <RecordRow
          label={t('overview.rows.coachingMoments')}
          value={coaching.length}
          note={<span style={noteStyle}>{t('overview.coachingBreakdown', { followed: coaching.length - open, open })}</span>}
        />
      )}
      {coaching.length > 0 && hints > coaching.length && (
        <RecordRow label={t('overview.rows.rawTips')} value={hints} note={<span style={noteStyle}>{t('overview.clusteredInto', { moments: coaching.length })}</span>} />
      )}
      {chapters.length > 0 && <RecordRow label={t('overview.rows.chapters')} value={chapters.length} />}
      {roster.length > 0 && (
        <RecordRow
          nowrap
          label={t('overview.rows.participants')}
          value={
            <span style={{ display: 'flex', flexWrap: 'wrap', gap: 'var(--mantine-spacing-lg)', fontWeight: 400 }}>
              {roster.map((r, i) => (
                <span key={i} style={{ display: 'inline-flex', gap: 6, alignItems: 'baseline' }}>
                  <span style={{ fontSize: 'var(--mantine-font-size-md)' }}>{r.name || r.email || r.speakerId}</span>
                  <span style={noteStyle}>{t(`overview.roles.${r.role ?? 'buyer'}`)}</span>
                </span>
              ))}
            </span>
          }
        />
      )}
    </ReviewSection>
  );
}

function ChaptersSection({ chapters, onSeek, t }: { chapters: Chapter[]; onSeek?: (ms: number) => void; t: ScopedT }) {
  return (
    <ReviewSection tone="neutral" label={t('chapters.title')} density="compact">
      <SectionHeader label={t('chapters.title')} tone="neutral" count={chapters.length} density="compact" />
      {chapters.map((c, i) => {
        const line = (
          <span style={{ display: 'flex', alignItems: 'baseline', gap: 12, minWidth: 0, width: '100%' }}>
            <span className="vtr-ellipsis" style={{ fontSize: 'var(--mantine-font-size-md)', flex: 1, minWidth: 0, textAlign: 'left' }}>{c.title}</span>
            <span style={{ fontFamily: 'var(--mantine-font-family-monospace)', color: DIM, fontSize: 'var(--mantine-font-size-label, 12.5px)', fontVariantNumeric: 'tabular-nums' }}>{formatClock(c.startMs)}</span>
          </span>
        );
        return (
          <NumberedRow key={i} index={i}>
            {onSeek ? (
              <button type="button" className="vtr-plain-button" onClick={() => onSeek(c.startMs)} data-testid="chapter-row">
                {line}
              </button>
            ) : (
              line
            )}
          </NumberedRow>
        );
      })}
    </ReviewSection>
  );
}

export interface ReviewOverviewProps {
  review: PostCallReview | null;
  analysis: PostCallAnalysis | null;
  chapters: Chapter[];
  moments: ReviewMoment[];
  t: ScopedT;
  onSeek?: (ms: number) => void;
  onReviewMoments: () => void;
}

/** Kept from re-rendering while only the playhead moves. */
export const ReviewOverview = memo(function ReviewOverview({ review, analysis, chapters, moments, t, onSeek, onReviewMoments }: ReviewOverviewProps) {
  const gap = useMemo(() => findBiggestGap(review, moments), [review, moments]);
  const completed = review?.status === 'completed' ? review : null;
  return (
    <div data-testid="review-overview">
      {gap && <BiggestGapCard lever={gap.lever} openCount={gap.openCount} onReviewMoments={onReviewMoments} t={t} />}
      <InfluenceSection review={review} t={t} />
      <div style={{ display: 'grid', gridTemplateColumns: 'repeat(auto-fit, minmax(320px, 1fr))' }}>
        <HighlightsSection bullets={completed?.didWell ?? []} title={t('highlights.didWellTitle')} empty={t('highlights.didWellEmpty')} tone="do" />
        <HighlightsSection bullets={completed?.toImprove ?? []} title={t('highlights.toImproveTitle')} empty={t('highlights.toImproveEmpty')} tone="neutral" />
      </div>
      <CallRecordSection review={review} analysis={analysis} chapters={chapters} moments={moments} t={t} />
      {chapters.length > 0 && <ChaptersSection chapters={chapters} onSeek={onSeek} t={t} />}
    </div>
  );
});
