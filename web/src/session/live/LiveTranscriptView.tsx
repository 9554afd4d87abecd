// The running transcript: follows new lines while the user is at the bottom, counts them
// otherwise, restores the line the user had scrolled to, and jumps to a tip's moment.
import { memo, useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';
import { Button, Skeleton, Stack, Text, Tooltip } from '@mantine/core';
import { ArrowDown, ArrowUp, MessagesSquare } from 'lucide-react';
import type { TranscriptChunk } from '../../live';
import { useScopedTranslation } from '../../i18n';
import { isRepChunk } from '../speaker';
import { tipsByAnchor, type AutoTip } from '../tips';
import { TranscriptLine, type LineTexts } from './TranscriptLine';
import { useBlockWindow, type BlockWindow } from './useBlockWindow';

export const BOTTOM_MARGIN_PX = 120;
export const SCROLL_REPORT_MS = 200;

export interface JumpTarget {
  seq: number;
  nonce: number;
}

export interface LiveTranscriptViewProps {
  chunks: readonly TranscriptChunk[];
  autoHints: readonly AutoTip[];
  pendingAutoAnchorSeqs: ReadonlySet<number>;
  repSpeakerId: string | null;
  transcriptLoading: boolean;
  isLive: boolean;
  selectedTipId: string | null;
  onTipFocus: (id: string) => void;
  onAskAbout: (tip: AutoTip) => void;
  initialAnchorSeq: number | null;
  onAnchorChange: (seq: number | null) => void;
  jumpTarget: JumpTarget | null;
  dockHeight: number;
  dockInset: number;
  dockBottom: number;
}

const SKELETON = [
  [80, '85%', '60%'],
  [100, '70%', '90%'],
  [64, '78%', '50%'],
  [90, '92%', '40%'],
] as const;

export function LiveTranscriptView(props: LiveTranscriptViewProps) {
  const { chunks, autoHints, pendingAutoAnchorSeqs, repSpeakerId, transcriptLoading, isLive, selectedTipId, onTipFocus, onAskAbout } = props;
  const { initialAnchorSeq, onAnchorChange, jumpTarget, dockHeight, dockInset, dockBottom } = props;
  const t = useScopedTranslation('liveSession');
  const blocks = useLineBlocks(chunks);

  const containerRef = useRef<HTMLDivElement | null>(null);
  const sentinelRef = useRef<HTMLDivElement | null>(null);
  const lines = useRef(new Map<number, HTMLElement>());
  const [atBottom, setAtBottom] = useState(true);
  const atBottomRef = useRef(true);
  atBottomRef.current = atBottom;
  const [unread, setUnread] = useState(0);
  // The line to restore is read once, when the view mounts.
  const initialAnchor = useRef(initialAnchorSeq);
  const initialised = useRef(false);
  const seenCount = useRef(0);
  const hasChunks = chunks.length > 0;
  const blockWindow = useBlockWindow(containerRef, blocks.length, hasChunks);
  const latest = useRef({ chunks, onAnchorChange, blockWindow });
  latest.current = { chunks, onAnchorChange, blockWindow };

  const register = useCallback((seq: number, el: HTMLElement | null) => {
    if (el) lines.current.set(seq, el);
    else lines.current.delete(seq);
  }, []);

  const jumpToBottom = useCallback(() => {
    const c = containerRef.current;
    if (c) c.scrollTop = c.scrollHeight;
  }, []);

  // At the bottom while the sentinel is visible or less than 120 px below the view.
  useEffect(() => {
    const c = containerRef.current;
    const s = sentinelRef.current;
    if (!c || !s || typeof IntersectionObserver === 'undefined') return;
    const io = new IntersectionObserver((entries) => setAtBottom(entries[entries.length - 1].isIntersecting), {
      root: c,
      rootMargin: `0px 0px ${BOTTOM_MARGIN_PX}px 0px`,
    });
    io.observe(s);
    return () => io.disconnect();
  }, [hasChunks]);

  useLayoutEffect(() => {
    const c = containerRef.current;
    if (!c) return;
    if (!initialised.current) {
      if (chunks.length === 0) return;
      initialised.current = true;
      seenCount.current = chunks.length;
      const anchorSeq = initialAnchor.current;
      const anchor = anchorSeq !== null ? lines.current.get(anchorSeq) : undefined;
      if (anchor) {
        c.scrollTop += anchor.getBoundingClientRect().top - c.getBoundingClientRect().top;
        // Off the bottom from now on: the dock-height effect of this same commit must not
        // scroll back to the end before the state update renders.
        atBottomRef.current = false;
        setAtBottom(false);
        return;
      }
      if (isLive) jumpToBottom();
      return;
    }
    if (!isLive) return;
    const fresh = chunks.length - seenCount.current;
    seenCount.current = chunks.length;
    if (atBottom) {
      setUnread(0);
      jumpToBottom();
    } else if (fresh > 0) {
      setUnread((u) => u + fresh);
    }
  }, [chunks.length, autoHints.length, isLive, atBottom, jumpToBottom]);

  // Keep the end in view when the dock grows or the window is resized.
  useLayoutEffect(() => {
    if (isLive && atBottomRef.current) jumpToBottom();
  }, [dockHeight, isLive, jumpToBottom]);
  useEffect(() => {
    const onResize = () => {
      if (isLive && atBottomRef.current) jumpToBottom();
    };
    window.addEventListener('resize', onResize);
    return () => window.removeEventListener('resize', onResize);
  }, [isLive, jumpToBottom]);

  // Scroll reports: at most one per 200 ms, the first and the last of a burst included.
  const throttle = useRef<{ last: number; timer: ReturnType<typeof setTimeout> | null }>({ last: -Infinity, timer: null });
  const report = useCallback(() => {
    const c = containerRef.current;
    if (!c) return;
    if (atBottomRef.current) {
      latest.current.onAnchorChange(null);
      return;
    }
    latest.current.onAnchorChange(firstVisibleSeq(c, latest.current.chunks, lines.current, latest.current.blockWindow));
  }, []);
  const onScroll = useCallback(() => {
    const th = throttle.current;
    const now = performance.now();
    const since = now - th.last;
    if (since >= SCROLL_REPORT_MS) {
      th.last = now;
      report();
    } else if (!th.timer) {
      th.timer = setTimeout(() => {
        th.timer = null;
        th.last = performance.now();
        report();
      }, SCROLL_REPORT_MS - since);
    }
  }, [report]);
  useEffect(() => () => {
    if (throttle.current.timer) clearTimeout(throttle.current.timer);
  }, []);

  // A jump to a line whose block is collapsed brings the block back first, then scrolls.
  const { expand, collapsed } = blockWindow;
  const [pendingJump, setPendingJump] = useState<{ seq: number; block: number } | null>(null);
  useEffect(() => {
    if (!jumpTarget) return;
    const index = latest.current.chunks.findIndex((c) => c.chunkSeq === jumpTarget.seq);
    const block = Math.floor(index / BLOCK_SIZE);
    if (index >= 0) expand(block);
    setPendingJump({ seq: jumpTarget.seq, block });
  }, [jumpTarget, expand]);
  useEffect(() => {
    if (!pendingJump || collapsed.has(pendingJump.block)) return;
    setPendingJump(null);
    lines.current.get(pendingJump.seq)?.scrollIntoView({ block: 'center', behavior: 'smooth' });
  }, [pendingJump, collapsed]);

  const byAnchor = useMemo(() => tipsByAnchor(autoHints), [autoHints]);
  const texts: LineTexts = useMemo(
    () => ({
      you: t('transcript.youInline'),
      zuvoTip: t('coaching.zuvoTipLabel'),
      copy: t('dock.copy'),
      copied: t('dock.copied'),
      askAboutThis: t('dock.askAboutThis'),
      autoPending: t('coaching.autoPending'),
    }),
    [t],
  );

  const scrollToTop = useCallback(() => containerRef.current?.scrollTo({ top: 0, behavior: 'smooth' }), []);
  const scrollToLatest = useCallback(() => {
    setUnread(0);
    latest.current.onAnchorChange(null);
    const c = containerRef.current;
    c?.scrollTo({ top: c.scrollHeight, behavior: 'smooth' });
  }, []);

  let content;
  if (transcriptLoading) {
    content = (
      <Stack gap="lg" pt="md" data-testid="transcript-skeleton">
        {SKELETON.map(([name, a, b], i) => (
          <div key={i} style={{ display: 'flex', gap: 12 }}>
            <Skeleton circle height={30} />
            <Stack gap={8} style={{ flex: 1 }}>
              <Skeleton height={12} width={name} />
              <Skeleton height={12} width={a} />
              <Skeleton height={12} width={b} />
            </Stack>
          </div>
        ))}
      </Stack>
    );
  } else if (chunks.length === 0) {
    content = (
      <Stack align="center" gap={6} py={60} data-testid="transcript-empty">
        <MessagesSquare size={28} color="var(--mantine-color-dimmed)" />
        <Text fw={600}>{t('transcript.emptyHeading')}</Text>
        <Text size="sm" c="dimmed">
          {t('transcript.emptySubtext')}
        </Text>
      </Stack>
    );
  } else {
    content = blocks.map((block, i) => {
      const height = blockWindow.collapsed.get(i);
      return (
        <div key={i} ref={blockWindow.observe} data-block={i} style={height === undefined ? undefined : { height }}>
          {height === undefined && (
            <LineBlock
              chunks={block}
              byAnchor={byAnchor}
              pendingAutoAnchorSeqs={pendingAutoAnchorSeqs}
              repSpeakerId={repSpeakerId}
              selectedTipId={selectedTipId}
              texts={texts}
              register={register}
              onTipFocus={onTipFocus}
              onAskAbout={onAskAbout}
            />
          )}
        </div>
      );
    });
  }

  return (
    <div style={{ position: 'relative', flex: 1, minHeight: 0 }}>
      <div ref={containerRef} onScroll={onScroll} style={{ height: '100%', overflowY: 'auto' }} data-testid="transcript-scroll">
        <div style={{ maxWidth: 1200, margin: '0 auto', padding: `8px 24px ${dockInset}px` }}>
          {content}
          <div ref={sentinelRef} style={{ height: 1 }} />
        </div>
      </div>
      <div style={{ position: 'absolute', left: 0, right: 0, bottom: dockBottom + dockHeight + 18, pointerEvents: 'none' }}>
        <div style={{ maxWidth: 1200, margin: '0 auto', padding: '0 24px', display: 'flex', justifyContent: 'flex-end' }}>
          <TranscriptJumpButton
            hidden={chunks.length === 0}
            atBottom={atBottom}
            unread={unread}
            toTopLabel={t('transcript.jumpToTopAria')}
            toLatestLabel={t('transcript.jumpToLatestAria')}
            newLinesLabel={unread > 0 ? t('transcript.newLines', { count: unread }) : ''}
            onTop={scrollToTop}
            onLatest={scrollToLatest}
          />
        </div>
      </div>
    </div>
  );
}

interface TranscriptJumpButtonProps {
  hidden: boolean;
  atBottom: boolean;
  unread: number;
  toTopLabel: string;
  toLatestLabel: string;
  newLinesLabel: string;
  onTop: () => void;
  onLatest: () => void;
}

// Kept out of the per-chunk render: its props change only with the reading position.
const TranscriptJumpButton = memo(function TranscriptJumpButton({ hidden, atBottom, unread, toTopLabel, toLatestLabel, newLinesLabel, onTop, onLatest }: TranscriptJumpButtonProps) {
  return (
    <div className="vtr-jump-button" data-hidden={hidden} style={{ pointerEvents: 'auto' }}>
      {atBottom ? (
        <Tooltip label={toTopLabel}>
          <Button size="compact-sm" variant="default" radius="xl" aria-label={toTopLabel} onClick={onTop}>
            <ArrowUp size={14} />
          </Button>
        </Tooltip>
      ) : unread > 0 ? (
        <Button size="compact-sm" color="teal" radius="xl" aria-label={toLatestLabel} leftSection={<ArrowDown size={14} />} onClick={onLatest}>
          {newLinesLabel}
        </Button>
      ) : (
        <Tooltip label={toLatestLabel}>
          <Button size="compact-sm" variant="default" radius="xl" aria-label={toLatestLabel} onClick={onLatest}>
            <ArrowDown size={14} />
          </Button>
        </Tooltip>
      )}
    </div>
  );
});

// Lines are rendered in blocks whose arrays keep their identity while their chunks do, so
// a new chunk re-renders only the last block, not the whole transcript.
const BLOCK_SIZE = 64;

function useLineBlocks(chunks: readonly TranscriptChunk[]): (readonly TranscriptChunk[])[] {
  const cache = useRef<(readonly TranscriptChunk[])[]>([]);
  const blocks: (readonly TranscriptChunk[])[] = [];
  for (let start = 0, b = 0; start < chunks.length; start += BLOCK_SIZE, b++) {
    const end = Math.min(start + BLOCK_SIZE, chunks.length);
    const cached = cache.current[b];
    let same = !!cached && cached.length === end - start;
    for (let i = 0; same && i < cached.length; i++) same = cached[i] === chunks[start + i];
    blocks.push(same ? cached : chunks.slice(start, end));
  }
  cache.current = blocks;
  return blocks;
}

interface LineBlockProps {
  chunks: readonly TranscriptChunk[];
  byAnchor: Map<number, AutoTip>;
  pendingAutoAnchorSeqs: ReadonlySet<number>;
  repSpeakerId: string | null;
  selectedTipId: string | null;
  texts: LineTexts;
  register: (seq: number, el: HTMLElement | null) => void;
  onTipFocus: (id: string) => void;
  onAskAbout: (tip: AutoTip) => void;
}

const LineBlock = memo(function LineBlock({ chunks, byAnchor, pendingAutoAnchorSeqs, repSpeakerId, selectedTipId, texts, register, onTipFocus, onAskAbout }: LineBlockProps) {
  return (
    <>
      {chunks.map((chunk) => {
        const tip = byAnchor.get(chunk.chunkSeq);
        return (
          <TranscriptLine
            key={chunk.chunkSeq}
            chunk={chunk}
            isRep={isRepChunk(chunk, repSpeakerId)}
            tip={tip}
            pending={!tip && pendingAutoAnchorSeqs.has(chunk.chunkSeq)}
            selected={!!tip && tip.id === selectedTipId}
            texts={texts}
            register={register}
            onTipFocus={onTipFocus}
            onAskAbout={onAskAbout}
          />
        );
      })}
    </>
  );
});

/**
 * The first line whose bottom lies below the view's top (lines are in order: binary search). A
 * line of a collapsed block, never in view, counts as its block's box.
 */
function firstVisibleSeq(container: HTMLElement, chunks: readonly TranscriptChunk[], lines: Map<number, HTMLElement>, blockWindow: BlockWindow): number | null {
  const top = container.getBoundingClientRect().top;
  let lo = 0;
  let hi = chunks.length - 1;
  let found: number | null = null;
  while (lo <= hi) {
    const mid = (lo + hi) >> 1;
    const el = lines.get(chunks[mid].chunkSeq) ?? blockWindow.blockElement(Math.floor(mid / BLOCK_SIZE));
    if (!el) return null;
    if (el.getBoundingClientRect().bottom > top) {
      found = chunks[mid].chunkSeq;
      hi = mid - 1;
    } else lo = mid + 1;
  }
  return found;
}
