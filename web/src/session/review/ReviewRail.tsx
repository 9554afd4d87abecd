// The review's left rail: the recording player, copy and download, and the transcript or
// the moments with a search.
import { memo, useCallback, useEffect, useMemo, useRef, useState, type Ref } from 'react';
import { Button, Paper, SegmentedControl, TextInput } from '@mantine/core';
import { useClipboard } from '@mantine/hooks';
import { Check, Copy, Download, MoveHorizontal, Search } from 'lucide-react';
import type { ScopedT } from '../../i18n';
import { twoDigits } from '../clock';
import { MicroLabel, SectionHeading } from './SectionParts';
import { filterMoments, filterTranscriptBlocks, formatClock, isNear, momentColor, transcriptPlainText } from './model';
import type { RecordingStatus, ReviewMoment, TranscriptBlock } from './types';

const MONO = 'var(--mantine-font-family-monospace)';
export type RailView = 'transcript' | 'all' | 'coaching';

const VERDICT_TEXT: Record<string, string> = {
  failed: 'recordingFailed',
  expired: 'recordingExpired',
  disabled: 'recordingDisabled',
  none: 'recordingUnavailable',
};

export function isVideo(recording: RecordingStatus | null, url: string | null): boolean {
  return recording?.verdict === 'playable' && !!url && recording.mediaKind !== 'audio';
}

export function RecordingPlayer({ recording, url, attach, t }: { recording: RecordingStatus; url: string | null; attach: Ref<HTMLMediaElement>; t: ScopedT }) {
  if (recording.verdict === 'playable' && url) {
    if (recording.mediaKind === 'audio') {
      return (
        <Paper withBorder radius="md" p="md">
          <SectionHeading>{t('recordingTitle')}</SectionHeading>
          <audio ref={attach as Ref<HTMLAudioElement>} className="vtr-media" src={url} controls preload="metadata" style={{ width: '100%', marginTop: 12 }} data-testid="review-media" />
        </Paper>
      );
    }
    return (
      <div style={{ aspectRatio: '16 / 9', background: '#000', borderRadius: 'var(--mantine-radius-md)', overflow: 'hidden' }}>
        <video
          ref={attach as Ref<HTMLVideoElement>}
          className="vtr-media"
          src={url}
          controls
          playsInline
          preload="metadata"
          style={{ width: '100%', height: '100%', objectFit: 'cover', display: 'block' }}
          data-testid="review-media"
        />
      </div>
    );
  }
  return (
    <Paper withBorder radius="md" p="md" data-testid="recording-placeholder">
      <SectionHeading>{t('recordingTitle')}</SectionHeading>
      <div
        style={{
          aspectRatio: '16 / 9',
          marginTop: 'var(--mantine-spacing-sm)',
          display: 'flex',
          alignItems: 'center',
          justifyContent: 'center',
          textAlign: 'center',
          fontSize: 'var(--mantine-font-size-sm)',
          color: 'var(--mantine-color-dimmed)',
        }}
      >
        {t(VERDICT_TEXT[recording.verdict] ?? 'recordingProcessing')}
      </div>
    </Paper>
  );
}

export function DownloadRecordingButton({ onDownload, t }: { onDownload: () => Promise<void>; t: ScopedT }) {
  const [loading, setLoading] = useState(false);
  const [failed, setFailed] = useState(false);
  const click = async () => {
    setLoading(true);
    setFailed(false);
    try {
      await onDownload();
    } catch {
      setFailed(true);
    } finally {
      setLoading(false);
    }
  };
  return (
    <Button size="compact-sm" variant="default" color={failed ? 'red' : undefined} c={failed ? 'red' : undefined} loading={loading} leftSection={<Download size={12} />} onClick={click} data-testid="download-recording">
      {failed ? t('rail.downloadFailed') : t('rail.downloadRecording')}
    </Button>
  );
}

export function CopyTranscriptButton({ blocks, t }: { blocks: TranscriptBlock[]; t: ScopedT }) {
  const clipboard = useClipboard({ timeout: 2000 });
  return (
    <Button
      size="compact-sm"
      variant="default"
      leftSection={clipboard.copied ? <Check size={12} /> : <Copy size={12} />}
      onClick={() => clipboard.copy(transcriptPlainText(blocks))}
      data-testid="copy-transcript"
    >
      {clipboard.copied ? t('rail.transcriptCopied') : t('rail.copyTranscript')}
    </Button>
  );
}

const SKELETON_WIDTHS = [92, 80, 88];

function TranscriptSkeleton() {
  const bar = (h: number, w: string | number) => <div className="vtr-skeleton" style={{ height: h, width: w, borderRadius: 4 }} />;
  return (
    <div style={{ display: 'flex', flexDirection: 'column', gap: 'var(--mantine-spacing-xl)', padding: 'var(--mantine-spacing-md)' }} data-testid="transcript-skeleton">
      {SKELETON_WIDTHS.map((w, n) => (
        <div key={n} style={{ display: 'flex', flexDirection: 'column', gap: 6 }}>
          {bar(12, n % 2 === 0 ? 140 : 116)}
          {bar(11, `${w}%`)}
          {bar(11, `${w - 8}%`)}
          {bar(11, `${w - 34}%`)}
        </div>
      ))}
    </div>
  );
}

export const isRepBlock = (b: TranscriptBlock, repSpeakerId: string | null) => (b.isRep === true || b.isRep === false ? b.isRep : !!repSpeakerId && b.speakerId === repSpeakerId);

const TranscriptRow = memo(function TranscriptRow(props: {
  block: TranscriptBlock;
  active: boolean;
  isRep: boolean;
  canSeek: boolean;
  onSeek: (ms: number) => void;
  youLabel: string;
  seekLabel: string;
}) {
  const { block, active, isRep, canSeek, onSeek, youLabel, seekLabel } = props;
  const inner = (
    <>
      <span style={{ fontFamily: MONO, fontWeight: 600, color: 'var(--mantine-color-dimmed)', fontSize: 'var(--mantine-font-size-micro, 11.5px)', opacity: 0.7, width: 42, flex: 'none', paddingTop: 3 }}>
        {formatClock(block.startMs)}
      </span>
      <span style={{ display: 'flex', flexDirection: 'column', gap: 4, minWidth: 0 }}>
        <span style={{ display: 'flex', gap: 6, alignItems: 'baseline' }}>
          <MicroLabel>{block.speakerName?.trim() || block.speakerId}</MicroLabel>
          {isRep && <span style={{ color: 'var(--mantine-color-dimmed)', fontSize: 'var(--mantine-font-size-micro, 11.5px)' }}>{youLabel}</span>}
        </span>
        <span style={{ fontSize: 'var(--mantine-font-size-md)', lineHeight: 1.6 }}>{block.text}</span>
      </span>
    </>
  );
  const common = { className: 'vtr-rail-row', 'data-active': active, 'data-testid': 'review-transcript-block' } as const;
  return canSeek ? (
    <button type="button" {...common} aria-label={seekLabel} onClick={() => onSeek(block.startMs)}>
      {inner}
    </button>
  ) : (
    <div {...common}>{inner}</div>
  );
});

/** Rows per page of the transcript list; only the pages near the visible part hold their rows. */
export const TRANSCRIPT_PAGE_ROWS = 40;
const ESTIMATED_ROW_PX = 64;
/** How far beyond the visible part of the list pages keep their rows. */
const PAGE_REACH_PX = 800;

function scrollParent(el: HTMLElement): HTMLElement | null {
  for (let p = el.parentElement; p; p = p.parentElement) {
    const { overflowY } = getComputedStyle(p);
    if (overflowY === 'auto' || overflowY === 'scroll') return p;
  }
  return null;
}

/**
 * Which pages hold their rows, and the last height of each page that let them go. Without an
 * intersection observer (no layout to ask) every page holds its rows.
 */
function useNearPages(pageCount: number) {
  const listRef = useRef<HTMLDivElement | null>(null);
  const heights = useRef(new Map<number, number>());
  const [near, setNear] = useState<ReadonlySet<number>>(() => new Set([0, 1]));
  const observe = typeof IntersectionObserver !== 'undefined';

  useEffect(() => {
    const list = listRef.current;
    if (!list || !observe) return;
    const io = new IntersectionObserver(
      (entries) =>
        setNear((prev) => {
          const next = new Set(prev);
          for (const e of entries) {
            const page = Number((e.target as HTMLElement).dataset.page);
            if (e.isIntersecting) next.add(page);
            else if (next.delete(page)) heights.current.set(page, e.boundingClientRect.height);
          }
          return next.size === prev.size && [...next].every((x) => prev.has(x)) ? prev : next;
        }),
      { root: scrollParent(list), rootMargin: `${PAGE_REACH_PX}px 0px` },
    );
    for (const page of list.querySelectorAll<HTMLElement>('[data-page]')) io.observe(page);
    return () => io.disconnect();
  }, [observe, pageCount]);

  return { listRef, heights: heights.current, isNear: (page: number) => !observe || near.has(page) };
}

export function TranscriptList(props: {
  blocks: TranscriptBlock[];
  shown: TranscriptBlock[];
  activeId: number | null;
  loading: boolean;
  query: string;
  repSpeakerId: string | null;
  canSeek: boolean;
  onSeek: (ms: number) => void;
  t: ScopedT;
}) {
  const { blocks, shown, activeId, loading, query, repSpeakerId, canSeek, onSeek, t } = props;
  const pages = useMemo(() => {
    const out: TranscriptBlock[][] = [];
    for (let i = 0; i < shown.length; i += TRANSCRIPT_PAGE_ROWS) out.push(shown.slice(i, i + TRANSCRIPT_PAGE_ROWS));
    return out;
  }, [shown]);
  // A new filter makes new pages: their heights are not known yet.
  const { listRef, heights, isNear } = useNearPages(pages.length);
  const lastShown = useRef(shown);
  if (lastShown.current !== shown) {
    lastShown.current = shown;
    heights.clear();
  }
  if (blocks.length === 0) return loading ? <TranscriptSkeleton /> : <RailNote>{t('rail.transcriptEmpty')}</RailNote>;
  if (shown.length === 0) return <RailNote>{t('rail.noTranscriptMatches', { query })}</RailNote>;
  const you = t('rail.transcriptYou');
  const seek = t('rail.transcriptSeekAria');
  return (
    <div ref={listRef} data-testid="review-transcript" data-rows={shown.length} style={{ padding: 'var(--mantine-spacing-xs) 0' }}>
      {pages.map((rows, page) =>
        isNear(page) ? (
          <div key={page} data-page={page} style={{ display: 'flex', flexDirection: 'column', gap: 2, paddingBottom: 2 }}>
            {rows.map((b) => (
              <TranscriptRow key={b.id} block={b} active={b.id === activeId} isRep={isRepBlock(b, repSpeakerId)} canSeek={canSeek} onSeek={onSeek} youLabel={you} seekLabel={seek} />
            ))}
          </div>
        ) : (
          <div key={page} data-page={page} style={{ height: heights.get(page) ?? rows.length * ESTIMATED_ROW_PX }} />
        ),
      )}
    </div>
  );
}

function RailNote({ children }: { children: string }) {
  return (
    <div style={{ padding: 'var(--mantine-spacing-lg)', textAlign: 'center', fontSize: 'var(--mantine-font-size-sm)', color: 'var(--mantine-color-dimmed)' }}>{children}</div>
  );
}

const MomentRow = memo(function MomentRow(props: {
  moment: ReviewMoment;
  selected: boolean;
  near: boolean;
  onSelect: (id: string, atMs?: number) => void;
  untimedLabel: string;
}) {
  const { moment, selected, near, onSelect, untimedLabel } = props;
  const color = momentColor(moment) ?? 'gray';
  return (
    <button type="button" className="vtr-rail-row vtr-moment-row" data-active={selected} data-testid="rail-moment" onClick={() => onSelect(moment.id, moment.atMs)}>
      <span style={{ display: 'flex', gap: 6, alignItems: 'flex-start', width: '100%' }}>
        <span
          style={{
            width: 34,
            flex: 'none',
            fontSize: 'var(--mantine-font-size-xs)',
            fontVariantNumeric: 'tabular-nums',
            fontWeight: near ? 700 : 400,
            color: near || selected ? 'var(--mantine-color-text)' : 'var(--mantine-color-dimmed)',
          }}
          data-near={near}
        >
          {moment.atMs === undefined ? '—' : formatClock(moment.atMs)}
        </span>
        <span style={{ width: 6, height: 6, borderRadius: '50%', background: `var(--mantine-color-${color}-filled)`, flex: 'none', marginTop: 6 }} />
        <span className="vtr-clamp-2" style={{ fontSize: 'var(--mantine-font-size-sm)', color: selected ? 'var(--mantine-color-text)' : 'var(--mantine-color-dimmed)', textAlign: 'left' }}>
          {moment.headline}
        </span>
      </span>
      {moment.atMs === undefined && <span style={{ display: 'block', paddingLeft: 46, fontSize: 'var(--mantine-font-size-xs)', color: 'var(--mantine-color-dimmed)' }}>{untimedLabel}</span>}
    </button>
  );
});

export interface ReviewRailProps {
  recording: RecordingStatus | null;
  recordingUrl: string | null;
  attach: Ref<HTMLMediaElement>;
  widthStep: number;
  onWidthStep: () => void;
  blocks: TranscriptBlock[];
  transcriptLoading: boolean;
  moments: ReviewMoment[];
  coachingMoments: ReviewMoment[];
  selectedId: string | null;
  currentMs: number;
  activeBlockId: number | null;
  repSpeakerId: string | null;
  canSeek: boolean;
  onSeek: (ms: number) => void;
  onSelect: (id: string, atMs?: number) => void;
  onDownload?: () => Promise<void>;
  t: ScopedT;
}

export function ReviewRail(props: ReviewRailProps) {
  const { recording, recordingUrl, attach, widthStep, onWidthStep, blocks, transcriptLoading, moments, coachingMoments, selectedId, currentMs, activeBlockId, repSpeakerId, canSeek, onSeek, onSelect, onDownload, t } = props;
  const [view, setView] = useState<RailView>('transcript');
  const [query, setQuery] = useState('');
  const chooseView = useCallback((v: string) => {
    setView(v as RailView);
    setQuery('');
  }, []);
  const hasText = blocks.length > 0;
  const canDownload = recording?.verdict === 'playable' && !!onDownload;
  const overVideo = isVideo(recording, recordingUrl);
  const shownBlocks = useMemo(() => (view === 'transcript' ? filterTranscriptBlocks(blocks, query) : []), [view, blocks, query]);
  const viewMoments = view === 'coaching' ? coachingMoments : moments;
  const shownMoments = useMemo(() => (view === 'transcript' ? [] : filterMoments(viewMoments, query)), [view, viewMoments, query]);
  const count = (n: number) => (
    <span style={{ fontFamily: MONO, fontWeight: 600, color: 'var(--mantine-color-dimmed)', fontSize: 'var(--mantine-font-size-micro, 11.5px)', marginLeft: 6 }}>{twoDigits(n)}</span>
  );
  const untimed = t('rail.untimed');

  let list;
  if (view === 'transcript') {
    list = <TranscriptList blocks={blocks} shown={shownBlocks} activeId={activeBlockId} loading={transcriptLoading} query={query} repSpeakerId={repSpeakerId} canSeek={canSeek} onSeek={onSeek} t={t} />;
  } else if (shownMoments.length === 0) {
    list = <RailNote>{viewMoments.length === 0 ? t(view === 'coaching' ? 'rail.coachingEmpty' : 'rail.momentsEmpty') : t('rail.noMatches', { query })}</RailNote>;
  } else {
    list = shownMoments.map((m) => <MomentRow key={m.id} moment={m} selected={m.id === selectedId} near={isNear(m, currentMs)} onSelect={onSelect} untimedLabel={untimed} />);
  }

  return (
    <div className="vtr-rail" data-testid="review-rail">
      {recording && (
        <div className="vtr-rail-player">
          <RecordingPlayer recording={recording} url={recordingUrl} attach={attach} t={t} />
          <Button
            className="vtr-lg-only vtr-width-button"
            data-over-video={overVideo}
            size="compact-xs"
            variant="default"
            leftSection={<MoveHorizontal size={11} />}
            onClick={onWidthStep}
            data-testid="rail-width"
          >
            {widthStep === 2 ? t('rail.narrower') : t('rail.wider')}
          </Button>
        </div>
      )}
      {(hasText || canDownload) && (
        <div className="vtr-rail-actions">
          {hasText && <CopyTranscriptButton blocks={blocks} t={t} />}
          {canDownload && <DownloadRecordingButton onDownload={onDownload!} t={t} />}
        </div>
      )}
      <div className="vtr-lg-only vtr-rail-list">
        <div style={{ borderBottom: '1px solid var(--mantine-color-default-border)', padding: 'var(--mantine-spacing-sm)', display: 'flex', flexDirection: 'column', gap: 8 }}>
          <SegmentedControl
            fullWidth
            size="xs"
            value={view}
            onChange={chooseView}
            data={[
              { value: 'transcript', label: t('rail.transcript') },
              { value: 'all', label: <span>{t('rail.allMoments')}{count(moments.length)}</span> },
              { value: 'coaching', label: <span>{t('rail.coachingOnly')}{count(coachingMoments.length)}</span> },
            ]}
          />
          <TextInput
            size="xs"
            leftSection={<Search size={13} />}
            value={query}
            onChange={(e) => setQuery(e.currentTarget.value)}
            placeholder={view === 'transcript' ? t('rail.searchTranscriptPlaceholder') : t('rail.searchPlaceholder')}
            aria-label={view === 'transcript' ? t('rail.searchTranscriptAria') : t('rail.searchAria')}
          />
        </div>
        <div className="vtr-scroll" style={{ flex: 1, minHeight: 0, overflowY: 'auto' }} data-testid="rail-list">
          {list}
        </div>
      </div>
    </div>
  );
}
