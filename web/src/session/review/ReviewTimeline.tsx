// The strip along the bottom of the review: transport bar, moment lanes, speakers, chapters
// and the playhead. The body is a slider that scrubs by click, drag and arrow keys.
import { memo, useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type KeyboardEvent, type PointerEvent, type ReactNode } from 'react';
import { ActionIcon, Button, Collapse } from '@mantine/core';
import { ChevronDown, ChevronRight, ChevronUp, Pause, Play } from 'lucide-react';
import type { ScopedT } from '../../i18n';
import { MicroLabel } from './SectionParts';
import { activeChapterIndex, chapterWidths, clusterMarkers, formatClock, nearestMarker, pointerToMs, timelinePercent } from './model';
import { TIMELINE_OPEN_KEY, useStoredFlag } from './useStoredFlag';
import { MOMENT_KINDS, type Chapter, type MomentKind, type SpeakerLane, type TimedMoment, type TimelineMarker } from './types';

export const KEY_STEP_MS = 5000;
const DRAG_SLOP_PX = 6;
const TOUCH_REACH_PX = 44;
const MONO = 'var(--mantine-font-family-monospace)';

export interface ReviewTimelineProps {
  moments: TimedMoment[];
  speakerLanes: SpeakerLane[];
  chapters: Chapter[];
  totalMs: number;
  currentMs: number;
  playing: boolean;
  ready: boolean;
  selectedMomentId: string | null;
  t: ScopedT;
  onSeek: (ms: number) => void;
  onTogglePlay: () => void;
  onSelectMoment: (id: string, atMs?: number) => void;
}

type Tip = { x: number; text: string } | null;

const LANE_KEY = { coaching: 'timeline.lanes.coaching', buyer: 'timeline.lanes.buyer', objection: 'timeline.lanes.objection' } as const;
const OUTCOME_COLOR = { followed: 'teal', partial: 'gray', not_followed: 'red' } as const;

function markerLabel(marker: TimelineMarker, t: ScopedT): string {
  const what = marker.moments.length === 1 ? marker.moments[0].headline : t('timeline.clusteredMoments', { count: marker.moments.length });
  return `${formatClock(marker.atMs)} · ${what}`;
}

/** Shows one tooltip at a time over the positioned area, after a short delay. */
function useDelayedTip() {
  const [tip, setTip] = useState<Tip>(null);
  const timer = useRef<number | undefined>(undefined);
  const show = useCallback((x: number, text: string, delay: number) => {
    window.clearTimeout(timer.current);
    timer.current = window.setTimeout(() => setTip({ x, text }), delay);
  }, []);
  const hide = useCallback(() => {
    window.clearTimeout(timer.current);
    setTip(null);
  }, []);
  useEffect(() => () => window.clearTimeout(timer.current), []);
  return { tip, show, hide };
}

const MarkerButton = memo(function MarkerButton(props: {
  marker: TimelineMarker;
  totalMs: number;
  selected: boolean;
  label: string;
  onSelect: (id: string, atMs?: number) => void;
  onTip: (x: number, text: string, delay: number) => void;
  onHideTip: () => void;
}) {
  const { marker, totalMs, selected, label, onSelect, onTip, onHideTip } = props;
  const pct = timelinePercent(marker.atMs, totalMs);
  const first = marker.moments[0];
  const color = first.kind === 'coaching' ? OUTCOME_COLOR[first.outcome] : 'violet';
  const tip = () => onTip(pct, label, 120);
  return (
    <button
      type="button"
      className={`vtr-marker vtr-marker-${marker.kind}`}
      data-selected={selected}
      data-testid="timeline-marker"
      data-moment-id={first.id}
      aria-label={label}
      style={{ left: `${pct}%`, ['--marker-color' as string]: `var(--mantine-color-${color}-filled)` }}
      onPointerDown={(e) => e.stopPropagation()}
      onClick={() => onSelect(first.id, marker.atMs)}
      onPointerEnter={tip}
      onPointerLeave={onHideTip}
      onFocus={tip}
      onBlur={onHideTip}
    >
      {marker.moments.length > 1 && <span className="vtr-marker-count">{marker.moments.length}</span>}
    </button>
  );
});

const Lane = memo(function Lane(props: {
  kind: MomentKind;
  markers: TimelineMarker[];
  totalMs: number;
  selectedMomentId: string | null;
  t: ScopedT;
  onSelect: (id: string, atMs?: number) => void;
  onTip: (x: number, text: string, delay: number) => void;
  onHideTip: () => void;
}) {
  const { kind, markers, totalMs, selectedMomentId, t, onSelect, onTip, onHideTip } = props;
  return (
    <div className="vtr-lane" data-lane={kind}>
      <MicroLabel style={{ position: 'absolute', left: 6, top: '50%', transform: 'translateY(-50%)', pointerEvents: 'none' }}>{t(LANE_KEY[kind])}</MicroLabel>
      {markers.map((m) => (
        <MarkerButton
          key={m.id}
          marker={m}
          totalMs={totalMs}
          selected={!!selectedMomentId && m.moments.some((x) => x.id === selectedMomentId)}
          label={markerLabel(m, t)}
          onSelect={onSelect}
          onTip={onTip}
          onHideTip={onHideTip}
        />
      ))}
    </div>
  );
});

const SpeakerRow = memo(function SpeakerRow({ lane, totalMs, onTip, onHideTip }: { lane: SpeakerLane; totalMs: number; onTip: (x: number, text: string, delay: number) => void; onHideTip: () => void }) {
  return (
    <div className="vtr-lane vtr-speaker-lane" data-testid="speaker-lane">
      <span className="vtr-speaker-label">{lane.label}</span>
      {lane.segments.map((s, i) => {
        const left = timelinePercent(s.startMs, totalMs);
        const width = timelinePercent(s.endMs, totalMs) - left;
        return (
          <span
            key={i}
            className="vtr-segment"
            style={{ left: `${left}%`, width: `max(2px, ${width}%)`, background: `var(--mantine-color-${lane.color}-filled)` }}
            onPointerEnter={() => onTip(left + width / 2, `${lane.label} · ${formatClock(s.startMs)}–${formatClock(s.endMs)}`, 200)}
            onPointerLeave={onHideTip}
          />
        );
      })}
    </div>
  );
});

export const ChapterStrip = memo(function ChapterStrip(props: {
  chapters: Chapter[];
  totalMs: number;
  activeIndex: number;
  onSeek: (ms: number) => void;
  onTip: (x: number, text: string, delay: number) => void;
  onHideTip: () => void;
}) {
  const { chapters, totalMs, activeIndex, onSeek, onTip, onHideTip } = props;
  const ref = useRef<HTMLDivElement>(null);
  const [width, setWidth] = useState(0);
  useLayoutEffect(() => {
    const el = ref.current;
    if (!el) return;
    setWidth(el.clientWidth);
    const ro = new ResizeObserver(() => setWidth(el.clientWidth));
    ro.observe(el);
    return () => ro.disconnect();
  }, []);
  const widths = useMemo(() => chapterWidths(chapters, totalMs), [chapters, totalMs]);
  let offset = 0;
  return (
    <div ref={ref} className="vtr-chapter-strip" data-testid="chapter-strip">
      {chapters.map((c, i) => {
        const px = (widths[i] / 100) * width;
        const mid = offset + widths[i] / 2;
        offset += widths[i];
        const time = formatClock(c.startMs);
        return (
          <button
            key={i}
            type="button"
            className="vtr-chapter"
            data-active={i === activeIndex}
            style={{ width: `${widths[i]}%` }}
            aria-label={`${time} ${c.title}`}
            onPointerDown={(e) => e.stopPropagation()}
            onClick={() => onSeek(c.startMs)}
            onPointerEnter={() => onTip(mid, `${time} · ${c.title}`, 120)}
            onPointerLeave={onHideTip}
          >
            {px >= 36 && <span className="vtr-chapter-time">{time}</span>}
            {px >= 104 && <span className="vtr-chapter-title">{c.title}</span>}
          </button>
        );
      })}
    </div>
  );
});

function Legend({ t }: { t: ScopedT }) {
  const bar = (color: string, label: string) => (
    <span style={{ display: 'inline-flex', alignItems: 'center', gap: 4 }}>
      <span style={{ width: 3, height: 10, background: `var(--mantine-color-${color}-filled)`, borderRadius: 1 }} />
      <span className="vtr-legend-text">{label}</span>
    </span>
  );
  return (
    <>
      <span className="vtr-md-only" style={{ alignItems: 'center', gap: 10 }}>
        <MicroLabel>{t('timeline.legendTitle')}</MicroLabel>
        {bar('teal', t('tipStatus.followed'))}
        {bar('gray', t('tipStatus.partial'))}
        {bar('red', t('tipStatus.notFollowed'))}
      </span>
      <span className="vtr-lg-only-inline" style={{ alignItems: 'center', gap: 10 }}>
        <span style={{ display: 'inline-flex', alignItems: 'center', gap: 4 }}>
          <span className="vtr-legend-ring" />
          <span className="vtr-legend-text">{t('timeline.lanes.buyer')}</span>
        </span>
        <span style={{ display: 'inline-flex', alignItems: 'center', gap: 4 }}>
          <span className="vtr-legend-dot" />
          <span className="vtr-legend-text">{t('timeline.lanes.objection')}</span>
        </span>
      </span>
    </>
  );
}

export function ReviewTimeline(props: ReviewTimelineProps) {
  const { moments, speakerLanes, chapters, totalMs, currentMs, playing, ready, selectedMomentId, t, onSeek, onTogglePlay, onSelectMoment } = props;
  const [expanded, setExpanded] = useStoredFlag(TIMELINE_OPEN_KEY, true);
  const [speakersShown, setSpeakersShown] = useState(false);
  const lanes = useMemo(
    () => Object.fromEntries(MOMENT_KINDS.map((k) => [k, clusterMarkers(moments.filter((m) => m.kind === k), totalMs)])) as Record<MomentKind, TimelineMarker[]>,
    [moments, totalMs],
  );
  const allMarkers = useMemo(() => MOMENT_KINDS.flatMap((k) => lanes[k]), [lanes]);
  const chapterIndex = activeChapterIndex(chapters, currentMs);
  const { tip, show, hide } = useDelayedTip();
  const slider = useRef<HTMLDivElement>(null);
  const gesture = useRef<{ x: number; moved: boolean; id: number } | null>(null);
  // The latest values for the pointer and key handlers, which stay stable.
  const latest = useRef({ totalMs, currentMs, onSeek, onSelectMoment, allMarkers });
  latest.current = { totalMs, currentMs, onSeek, onSelectMoment, allMarkers };

  const timeAt = (clientX: number) => pointerToMs(clientX, slider.current!.getBoundingClientRect(), latest.current.totalMs);

  const onPointerDown = useCallback((e: PointerEvent<HTMLDivElement>) => {
    if (e.button !== 0 && e.pointerType === 'mouse') return;
    gesture.current = { x: e.clientX, moved: false, id: e.pointerId };
    e.currentTarget.setPointerCapture?.(e.pointerId);
    latest.current.onSeek(timeAt(e.clientX));
  }, []);
  const onPointerMove = useCallback((e: PointerEvent<HTMLDivElement>) => {
    const g = gesture.current;
    if (!g || g.id !== e.pointerId) return;
    if (Math.abs(e.clientX - g.x) > DRAG_SLOP_PX) g.moved = true;
    latest.current.onSeek(timeAt(e.clientX));
  }, []);
  const onPointerEnd = useCallback((e: PointerEvent<HTMLDivElement>) => {
    const g = gesture.current;
    if (!g || g.id !== e.pointerId) return;
    gesture.current = null;
    if (e.currentTarget.hasPointerCapture?.(e.pointerId)) e.currentTarget.releasePointerCapture(e.pointerId);
    if (e.type === 'pointerup' && e.pointerType === 'touch' && !g.moved) {
      const rect = slider.current!.getBoundingClientRect();
      const { totalMs: total, allMarkers: markers, onSelectMoment: select } = latest.current;
      const reach = rect.width > 0 ? (TOUCH_REACH_PX / rect.width) * total : 0;
      const hit = nearestMarker(markers, timeAt(e.clientX), reach);
      if (hit) select(hit.moments[0].id, hit.atMs);
    }
  }, []);
  const onKeyDown = useCallback((e: KeyboardEvent<HTMLDivElement>) => {
    const { totalMs: total, currentMs: now, onSeek: seek } = latest.current;
    let to: number | null = null;
    if (e.key === 'ArrowLeft') to = Math.max(0, now - KEY_STEP_MS);
    else if (e.key === 'ArrowRight') to = Math.min(total, now + KEY_STEP_MS);
    else if (e.key === 'Home') to = 0;
    else if (e.key === 'End') to = total;
    if (to === null) return;
    e.preventDefault();
    seek(to);
  }, []);

  if (!(totalMs > 0)) return null;
  const activeChapter = chapterIndex >= 0 ? chapters[chapterIndex] : null;
  const playheadPct = timelinePercent(currentMs, totalMs);

  let speakers: ReactNode = null;
  if (speakersShown) speakers = speakerLanes.map((l) => <SpeakerRow key={l.speakerId} lane={l} totalMs={totalMs} onTip={show} onHideTip={hide} />);

  return (
    <div className="vtr-timeline" data-testid="review-timeline" data-expanded={expanded}>
      <div className="vtr-transport">
        <ActionIcon radius="xl" size={30} variant="filled" disabled={!ready} aria-label={playing ? t('timeline.pause') : t('timeline.play')} onClick={onTogglePlay} data-testid="timeline-play">
          {playing ? <Pause size={14} fill="currentColor" /> : <Play size={14} fill="currentColor" />}
        </ActionIcon>
        <span style={{ fontFamily: MONO, fontSize: 'var(--mantine-font-size-label, 12.5px)', whiteSpace: 'nowrap', fontVariantNumeric: 'tabular-nums' }} data-testid="timeline-clock">
          {formatClock(currentMs)}
          <span style={{ color: 'var(--mantine-color-dimmed)' }}> / {formatClock(totalMs)}</span>
        </span>
        {activeChapter && (
          <span className="vtr-ellipsis" style={{ color: 'var(--mantine-color-dimmed)', fontSize: 'var(--mantine-font-size-label, 12.5px)', minWidth: 40 }} data-testid="timeline-chapter">
            {activeChapter.title}
          </span>
        )}
        <span style={{ flex: 1 }} />
        <Legend t={t} />
        <Button size="compact-xs" variant="default" style={{ flex: 'none' }} leftSection={expanded ? <ChevronDown size={12} /> : <ChevronUp size={12} />} onClick={() => setExpanded(!expanded)} data-testid="timeline-toggle">
          {expanded ? t('timeline.hide') : t('timeline.show')}
        </Button>
      </div>
      <Collapse in={expanded} transitionDuration={150}>
        <div style={{ padding: '8px var(--mantine-spacing-md) 10px' }}>
          <div style={{ position: 'relative' }}>
            <div
              ref={slider}
              className="vtr-slider"
              role="slider"
              tabIndex={0}
              aria-label={t('timeline.title')}
              aria-valuemin={0}
              aria-valuemax={totalMs}
              aria-valuenow={currentMs}
              aria-valuetext={formatClock(currentMs)}
              data-testid="timeline-slider"
              onPointerDown={onPointerDown}
              onPointerMove={onPointerMove}
              onPointerUp={onPointerEnd}
              onPointerCancel={onPointerEnd}
              onKeyDown={onKeyDown}
            >
              {MOMENT_KINDS.map((k) => (
                <Lane key={k} kind={k} markers={lanes[k]} totalMs={totalMs} selectedMomentId={selectedMomentId} t={t} onSelect={onSelectMoment} onTip={show} onHideTip={hide} />
              ))}
              {speakers}
            </div>
            {chapters.length > 0 && (
              <div style={{ marginTop: 3 }}>
                <ChapterStrip chapters={chapters} totalMs={totalMs} activeIndex={chapterIndex} onSeek={onSeek} onTip={show} onHideTip={hide} />
              </div>
            )}
            <div className="vtr-playhead" style={{ left: `${playheadPct}%` }} data-testid="timeline-playhead" />
            {tip && (
              <div className="vtr-timeline-tip" role="tooltip" style={{ left: `${tip.x}%` }}>
                {tip.text}
              </div>
            )}
          </div>
          {speakerLanes.length > 0 && (
            <button type="button" className="vtr-speakers-toggle" aria-expanded={speakersShown} onClick={() => setSpeakersShown((s) => !s)} data-testid="speakers-toggle">
              {speakersShown ? <ChevronDown size={12} /> : <ChevronRight size={12} />}
              <MicroLabel>{t('timeline.speakers', { count: speakerLanes.length })}</MicroLabel>
            </button>
          )}
        </div>
      </Collapse>
    </div>
  );
}
