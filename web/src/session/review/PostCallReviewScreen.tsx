// The review of one finished meeting: rail, tabs and the timeline along one time axis.
import { useCallback, useMemo, useState, type ReactNode } from 'react';
import { ActionIcon, Tooltip } from '@mantine/core';
import { ChevronLeft, ChevronRight } from 'lucide-react';
import type { ScopedT } from '../../i18n';
import type { TranscriptChunk } from '../../live';
import { twoDigits } from '../clock';
import { MomentList } from './MomentList';
import { ReviewOverview, ShowGapButton, reasonText } from './ReviewOverview';
import { DownloadRecordingButton, RecordingPlayer, ReviewRail } from './ReviewRail';
import { ReviewTimeline } from './ReviewTimeline';
import { EmptyStatePanel, chipButtonProps } from './SectionParts';
import {
  activeTranscriptBlockId,
  buildReviewMoments,
  buildSpeakerLanes,
  buildTranscriptBlocks,
  findBiggestGap,
  soleBuyerName,
  timedMoments,
  timelineTotalMs,
} from './model';
import { useReviewMedia } from './useReviewMedia';
import type { Chapter, MomentKind, PostCallAnalysis, PostCallReview, RecordingStatus, ReviewFeatures, ReviewMoment } from './types';
import './postcall.css';

export type ReviewTab = 'overview' | MomentKind | 'ask';

export interface PostCallReviewScreenProps {
  analysis: PostCallAnalysis | null;
  review: PostCallReview | null;
  chapters: Chapter[] | null;
  recording: RecordingStatus | null;
  recordingUrl: string | null;
  transcript?: readonly TranscriptChunk[];
  transcriptLoading?: boolean;
  repSpeakerId: string | null;
  askSlot?: ReactNode;
  onDownloadRecording?: () => Promise<void>;
  features?: ReviewFeatures;
  strings: ScopedT;
}

const EMPTY_CHUNKS: TranscriptChunk[] = [];
const EMPTY_CHAPTERS: Chapter[] = [];

/** Nothing to review: no moments or chapters, and no score, statistic or highlight. */
export function nothingToReview(review: PostCallReview | null, moments: ReviewMoment[], chapters: Chapter[]): boolean {
  if (moments.length > 0 || chapters.length > 0) return false;
  if (review?.status !== 'completed') return true;
  const s = review.stats;
  const hasStat = !!s && (s.durationMs !== null || s.talkRatio !== null || s.questionCount !== null || s.longestMonologueMs !== null);
  const inf = review.influence;
  const hasScore = !!inf && (typeof inf.composite === 'number' || Object.values(inf.levers).some((l) => l && l.score !== null));
  return !hasStat && review.didWell.length === 0 && review.toImprove.length === 0 && !hasScore;
}

/** Why there is nothing to review. */
export function emptyReason(review: PostCallReview | null, analysis: PostCallAnalysis | null, t: ScopedT): string {
  let reason: string | undefined;
  if (review && review.status !== 'completed') reason = review.reason;
  if (!reason && analysis && analysis.status !== 'completed') reason = analysis.reason;
  if (reason === 'llm_error' && review?.error) return review.error;
  return reasonText(reason, t);
}

const TAB_KEYS: [ReviewTab, string][] = [
  ['overview', 'tabs.overview'],
  ['coaching', 'tabs.coaching'],
  ['buyer', 'tabs.buyer'],
  ['objection', 'tabs.objections'],
];

export function PostCallReviewScreen(props: PostCallReviewScreenProps) {
  const { analysis, review, recording, recordingUrl, transcriptLoading = false, repSpeakerId, askSlot, onDownloadRecording, strings: t } = props;
  const chapters = props.chapters ?? EMPTY_CHAPTERS;
  const transcript = props.transcript ?? EMPTY_CHUNKS;
  const [tab, setTab] = useState<ReviewTab>('overview');
  const [selectedId, setSelectedId] = useState<string | null>(null);
  const [widthStep, setWidthStep] = useState(0);
  const [railOpen, setRailOpen] = useState(true);
  const media = useReviewMedia();
  const { seek, currentMs } = media;

  const buyerName = useMemo(() => soleBuyerName(review), [review]);
  const moments = useMemo(() => buildReviewMoments(analysis, buyerName), [analysis, buyerName]);
  const timed = useMemo(() => timedMoments(moments), [moments]);
  const totalMs = useMemo(() => timelineTotalMs(recording?.durationSeconds, chapters, timed), [recording?.durationSeconds, chapters, timed]);
  const lanes = useMemo(() => (review?.status === 'completed' ? buildSpeakerLanes(review.speakerSegments, review.roster) : []), [review]);
  const byKind = useMemo(() => {
    const out: Record<MomentKind, ReviewMoment[]> = { coaching: [], buyer: [], objection: [] };
    for (const m of moments) out[m.kind].push(m);
    return out;
  }, [moments]);
  const gap = useMemo(() => findBiggestGap(review, moments), [review, moments]);
  const blocks = useMemo(() => buildTranscriptBlocks(transcript), [transcript]);
  const activeBlockId = activeTranscriptBlockId(blocks, currentMs);
  const canSeek = recording?.verdict === 'playable' && media.ready;

  const selectMoment = useCallback(
    (id: string, atMs?: number) => {
      setSelectedId(id);
      const m = moments.find((x) => x.id === id);
      if (m) setTab(m.kind);
      if (atMs !== undefined) seek(atMs);
    },
    [moments, seek],
  );
  const toggleItem = useCallback((id: string) => setSelectedId((cur) => (cur === id ? null : id)), []);
  const reviewMoments = useCallback(() => setTab('coaching'), []);
  const nextWidth = useCallback(() => setWidthStep((s) => (s + 1) % 3), []);

  if (!review && !analysis && chapters.length === 0) {
    return (
      <div style={{ height: '100%', display: 'flex', alignItems: 'center', justifyContent: 'center', color: 'var(--mantine-color-dimmed)', fontSize: 'var(--mantine-font-size-sm)', padding: 'var(--mantine-spacing-xl)', textAlign: 'center' }} data-testid="review-not-available">
        {t('notAvailable')}
      </div>
    );
  }
  if (nothingToReview(review, moments, chapters)) {
    return (
      <div style={{ height: '100%', overflowY: 'auto' }} data-testid="review-empty">
        <EmptyStatePanel title={t('emptyTitle')} reason={emptyReason(review, analysis, t)}>
          {recording && (
            <div style={{ width: '100%', minWidth: 'min(460px, 80vw)', display: 'flex', flexDirection: 'column', gap: 8 }}>
              <RecordingPlayer recording={recording} url={recordingUrl} attach={media.attach} t={t} />
              {recording.verdict === 'playable' && onDownloadRecording && (
                <div style={{ alignSelf: 'flex-end' }}>
                  <DownloadRecordingButton onDownload={onDownloadRecording} t={t} />
                </div>
              )}
            </div>
          )}
        </EmptyStatePanel>
      </div>
    );
  }

  const counts = { coaching: byKind.coaching.length, buyer: byKind.buyer.length, objection: byKind.objection.length };
  let content: ReactNode;
  if (tab === 'ask' && askSlot) content = <div style={{ height: '100%', minHeight: 0 }}>{askSlot}</div>;
  else if (tab === 'overview')
    content = (
      <div className="vtr-scroll" style={{ height: '100%', overflowY: 'auto' }}>
        <ReviewOverview review={review} analysis={analysis} chapters={chapters} moments={moments} t={t} onSeek={canSeek ? seek : undefined} onReviewMoments={reviewMoments} />
      </div>
    );
  else {
    const kind = tab === 'ask' ? 'coaching' : tab;
    content = (
      <div className="vtr-scroll" style={{ height: '100%', overflowY: 'auto', padding: 'var(--mantine-spacing-md)' }}>
        <MomentList kind={kind} moments={byKind[kind]} selectedId={selectedId} currentMs={currentMs} canSeek={canSeek} onToggle={toggleItem} onSeek={seek} t={t} />
      </div>
    );
  }

  return (
    <div className="vtr-review" data-testid="post-call-review">
      <div className="vtr-review-work" data-rail-open={railOpen} data-width-step={widthStep}>
        <div className="vtr-rail-cell">
          <ReviewRail
            recording={recording}
            recordingUrl={recordingUrl}
            attach={media.attach}
            widthStep={widthStep}
            onWidthStep={nextWidth}
            blocks={blocks}
            transcriptLoading={transcriptLoading}
            moments={moments}
            coachingMoments={byKind.coaching}
            selectedId={selectedId}
            currentMs={currentMs}
            activeBlockId={activeBlockId}
            repSpeakerId={repSpeakerId}
            canSeek={canSeek}
            onSeek={seek}
            onSelect={selectMoment}
            onDownload={onDownloadRecording}
            t={t}
          />
        </div>
        <div className="vtr-review-main">
          <div className="vtr-rail-toggle">
            <Tooltip label={railOpen ? t('rail.hide') : t('rail.show')} position="right" withArrow>
              <ActionIcon variant="default" radius="xl" size="md" aria-label={railOpen ? t('rail.hide') : t('rail.show')} onClick={() => setRailOpen((o) => !o)} data-testid="rail-toggle">
                {railOpen ? <ChevronLeft size={16} /> : <ChevronRight size={16} />}
              </ActionIcon>
            </Tooltip>
          </div>
          <div className="vtr-review-tabs" role="tablist">
            {TAB_KEYS.map(([key, label]) => (
              <button
                key={key}
                type="button"
                role="tab"
                aria-selected={tab === key}
                {...chipButtonProps(tab === key)}
                data-testid={`review-tab-${key}`}
                onClick={() => setTab(key)}
              >
                <span className="vtr-tab-label">{t(label)}</span>
                {key !== 'overview' && (
                  <span className="vtr-tab-count" data-kind={key}>
                    {twoDigits(counts[key as MomentKind])}
                  </span>
                )}
              </button>
            ))}
            {askSlot && (
              <>
                <span style={{ width: 1, height: 22, background: 'var(--mantine-color-default-border)', alignSelf: 'center' }} />
                <button type="button" role="tab" aria-selected={tab === 'ask'} {...chipButtonProps(tab === 'ask')} data-testid="review-tab-ask" onClick={() => setTab('ask')}>
                  <span className="vtr-tab-label">{t('tabs.ask')}</span>
                </button>
              </>
            )}
            {tab === 'overview' && gap && (
              <span style={{ marginLeft: 'auto' }}>
                <ShowGapButton t={t} />
              </span>
            )}
          </div>
          <div style={{ minHeight: 0 }}>{content}</div>
        </div>
      </div>
      <ReviewTimeline
        moments={timed}
        speakerLanes={lanes}
        chapters={chapters}
        totalMs={totalMs}
        currentMs={currentMs}
        playing={media.playing}
        ready={canSeek}
        selectedMomentId={selectedId}
        t={t}
        onSeek={seek}
        onTogglePlay={media.togglePlay}
        onSelectMoment={selectMoment}
      />
    </div>
  );
}
