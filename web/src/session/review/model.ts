// The review's model: moments, lanes, transcript blocks and the timeline's arithmetic.
// Times are milliseconds from the start of the call.
import type { TranscriptChunk } from '../../live';
import {
  LEVERS,
  type BiggestGap,
  type Chapter,
  type CoachingHint,
  type HintOutcome,
  type MomentKind,
  type PostCallAnalysis,
  type PostCallReview,
  type ReviewMoment,
  type RosterEntry,
  type SpeakerLane,
  type SpeakerSegment,
  type TimedMoment,
  type TimelineMarker,
  type TranscriptBlock,
} from './types';

/** Tips on one lever within this window of their group's first tip are one moment. */
export const GROUP_WINDOW_MS = 240_000;
/** A moment is "near" the playhead within this distance. */
export const NEAR_MS = 12_000;
/** Ordinary playback progress is passed on in steps of at least this. */
export const PLAYHEAD_STEP_MS = 250;

const hasTime = (x: { atMs?: number }): x is { atMs: number } => typeof x.atMs === 'number';

/** Stable order by time; untimed items after every timed one. */
export function byTime<T extends { atMs?: number }>(items: readonly T[]): T[] {
  return items
    .map((item, i) => ({ item, i }))
    .sort((a, b) => {
      const ta = hasTime(a.item);
      const tb = hasTime(b.item);
      if (ta && tb) return a.item.atMs! - b.item.atMs! || a.i - b.i;
      if (ta !== tb) return ta ? -1 : 1;
      return a.i - b.i;
    })
    .map((x) => x.item);
}

function groupOutcome(hints: CoachingHint[]): HintOutcome {
  if (hints.some((h) => h.outcome === 'followed')) return 'followed';
  if (hints.some((h) => h.outcome === 'partial')) return 'partial';
  return 'not_followed';
}

/** Tips already in time order -> coaching moments. */
export function groupCoachingHints(hints: readonly CoachingHint[]): ReviewMoment[] {
  const groups: CoachingHint[][] = [];
  for (const hint of hints) {
    const group = groups.at(-1);
    const anchor = group?.[0];
    const joins =
      !!anchor &&
      !!hint.lever &&
      hint.lever === anchor.lever &&
      hasTime(hint) &&
      hasTime(anchor) &&
      hint.atMs - anchor.atMs <= GROUP_WINDOW_MS;
    if (joins) group!.push(hint);
    else groups.push([hint]);
  }
  return groups.map((g, i) => ({
    id: `coaching-${i}`,
    kind: 'coaching',
    ...(hasTime(g[0]) ? { atMs: g[0].atMs } : {}),
    headline: g[0].text,
    hints: g,
    outcome: groupOutcome(g),
  }));
}

/** The one buyer with a name on a completed review's roster, else null. */
export function soleBuyerName(review: PostCallReview | null): string | null {
  if (review?.status !== 'completed') return null;
  const named = review.roster.filter((r) => r.role === 'buyer' && !!r.name?.trim());
  return named.length === 1 ? named[0].name!.trim() : null;
}

export function buildReviewMoments(analysis: PostCallAnalysis | null, buyerName: string | null): ReviewMoment[] {
  if (!analysis) return [];
  const coaching = groupCoachingHints(byTime(analysis.hints));
  const buyer: ReviewMoment[] = analysis.keyInsights.map((insight, k) => {
    const speakerName = insight.speakerName ?? buyerName ?? undefined;
    return {
      id: `buyer-${k}`,
      kind: 'buyer',
      ...(hasTime(insight) ? { atMs: insight.atMs } : {}),
      headline: insight.text,
      insight,
      ...(speakerName !== undefined ? { speakerName } : {}),
    };
  });
  const objections: ReviewMoment[] = analysis.objections.map((objection, k) => ({
    id: `objection-${k}`,
    kind: 'objection',
    ...(hasTime(objection) ? { atMs: objection.atMs } : {}),
    headline: objection.text || objection.response || objection.title,
    objection,
  }));
  return byTime([...coaching, ...buyer, ...objections]);
}

export const timedMoments = (moments: readonly ReviewMoment[]): TimedMoment[] => moments.filter(hasTime) as TimedMoment[];

export function filterMoments(moments: readonly ReviewMoment[], query: string, clock: (ms: number) => string = formatClock): ReviewMoment[] {
  const q = query.trim().toLowerCase();
  if (!q) return [...moments];
  return moments.filter((m) => m.headline.toLowerCase().includes(q) || (hasTime(m) && clock(m.atMs).includes(q)));
}

const LANE_COLOR = { rep: 'teal', team: 'gray', buyer: 'violet' } as const;
const ROLE_ORDER = { rep: 0, buyer: 1, team: 2 } as const;

export function buildSpeakerLanes(segments: readonly SpeakerSegment[] | null | undefined, roster: readonly RosterEntry[]): SpeakerLane[] {
  if (!segments?.length) return [];
  const bySpeaker = new Map<string, SpeakerSegment[]>();
  for (const s of segments) {
    const list = bySpeaker.get(s.speakerId);
    if (list) list.push(s);
    else bySpeaker.set(s.speakerId, [s]);
  }
  const lanes: SpeakerLane[] = [...bySpeaker].map(([speakerId, segs]) => {
    const entry = roster.find((r) => r.speakerId === speakerId);
    const role = entry?.role ?? 'buyer';
    return { speakerId, label: entry?.name || entry?.email || speakerId, role, color: LANE_COLOR[role], segments: segs };
  });
  const first = (l: SpeakerLane) => l.segments[0]?.startMs ?? 0;
  return lanes
    .map((lane, i) => ({ lane, i }))
    .sort((a, b) => ROLE_ORDER[a.lane.role] - ROLE_ORDER[b.lane.role] || first(a.lane) - first(b.lane) || a.i - b.i)
    .map((x) => x.lane);
}

export function timelineTotalMs(durationSeconds: number | null | undefined, chapters: readonly Chapter[], moments: readonly TimedMoment[]): number {
  if (typeof durationSeconds === 'number' && durationSeconds > 0 && Number.isFinite(durationSeconds)) return Math.round(durationSeconds * 1000);
  let total = 0;
  for (const c of chapters) if (c.startMs > total) total = c.startMs;
  for (const m of moments) if (m.atMs > total) total = m.atMs;
  return total;
}

const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));

export function timelinePercent(ms: number, totalMs: number): number {
  if (!(totalMs > 0)) return 0;
  return clamp((ms / totalMs) * 100, 0, 100);
}

/** The time under a pointer at `clientX` over an element's rectangle. */
export function pointerToMs(clientX: number, rect: { left: number; width: number }, totalMs: number): number {
  if (!(rect.width > 0)) return 0;
  const p = clamp(((clientX - rect.left) / rect.width) * 100, 0, 100);
  return Math.round((p * totalMs) / 100);
}

export function activeChapterIndex(chapters: readonly Chapter[], currentMs: number): number {
  let index = -1;
  for (let i = 0; i < chapters.length && chapters[i].startMs <= currentMs; i++) index = i;
  return index;
}

export function chapterWidths(chapters: readonly Chapter[], totalMs: number): number[] {
  if (!(totalMs > 0)) return chapters.map(() => 100 / chapters.length);
  return chapters.map((c, i) => {
    const end = i + 1 < chapters.length ? chapters[i + 1].startMs : totalMs;
    return Math.max(0, ((end - c.startMs) / totalMs) * 100);
  });
}

/** One lane's markers: a moment within one percentage point of a marker's anchor joins it. */
export function clusterMarkers(moments: readonly TimedMoment[], totalMs: number): TimelineMarker[] {
  const markers: TimelineMarker[] = [];
  for (const m of moments) {
    const last = markers.at(-1);
    if (last && timelinePercent(m.atMs, totalMs) - timelinePercent(last.atMs, totalMs) < 1) last.moments.push(m);
    else markers.push({ id: m.id, kind: m.kind, atMs: m.atMs, moments: [m] });
  }
  return markers;
}

/** The marker nearest to `ms` within `maxDistance` (inclusive); the later one wins a tie. */
export function nearestMarker(markers: readonly TimelineMarker[], ms: number, maxDistance: number): TimelineMarker | null {
  let best: TimelineMarker | null = null;
  let bestDistance = maxDistance;
  for (const marker of markers) {
    const d = Math.abs(marker.atMs - ms);
    if (d <= bestDistance) {
      best = marker;
      bestDistance = d;
    }
  }
  return best;
}

export function findBiggestGap(review: PostCallReview | null, moments: readonly ReviewMoment[]): BiggestGap | null {
  if (review?.status !== 'completed' || !review.influence) return null;
  let lowest: { lever: (typeof LEVERS)[number]; score: number } | null = null;
  for (const lever of LEVERS) {
    const score = review.influence.levers[lever]?.score;
    if (typeof score !== 'number') continue;
    if (!lowest || score < lowest.score) lowest = { lever, score };
  }
  if (!lowest) return null;
  const openCount = moments.filter((m) => m.kind === 'coaching' && m.outcome === 'not_followed').length;
  return { lever: lowest.lever, openCount };
}

/** m:ss; minutes are not wrapped into hours (62:05). */
export function formatClock(ms: number): string {
  const s = Math.max(0, Math.floor((Number.isFinite(ms) ? ms : 0) / 1000));
  return `${Math.floor(s / 60)}:${String(s % 60).padStart(2, '0')}`;
}

const speakerOf = (b: { speakerName: string | null; speakerId: string }) => b.speakerName?.trim() || b.speakerId;

export function transcriptPlainText(blocks: readonly TranscriptBlock[]): string {
  return blocks.map((b) => `[${formatClock(b.startMs)}] ${speakerOf(b)}: ${b.text}`).join('\n');
}

const WORD_MS = 400;

function chunkEnd(chunk: TranscriptChunk, text: string): number {
  if (typeof chunk.endMs === 'number') return chunk.endMs;
  const words = text.split(/\s+/).filter(Boolean).length;
  return chunk.startMs + WORD_MS * words;
}

export function buildTranscriptBlocks(chunks: readonly TranscriptChunk[]): TranscriptBlock[] {
  const kept = chunks
    .filter((c) => c.text.trim() !== '')
    .slice()
    .sort((a, b) => a.startMs - b.startMs || a.chunkSeq - b.chunkSeq);
  const blocks: TranscriptBlock[] = [];
  for (const chunk of kept) {
    const text = chunk.text.trim();
    const last = blocks.at(-1);
    if (last && last.speakerId === chunk.speakerId) {
      const gap = chunk.startMs - last.endMs;
      const span = chunk.startMs - last.startMs;
      const split = gap >= 1500 || (span >= 30_000 && gap >= 400) || span >= 45_000;
      if (!split) {
        last.text += ` ${text}`;
        last.endMs = Math.max(last.endMs, chunkEnd(chunk, text));
        continue;
      }
    }
    blocks.push({
      id: chunk.chunkSeq,
      speakerId: chunk.speakerId,
      speakerName: chunk.speakerName,
      isRep: chunk.isRep,
      startMs: chunk.startMs,
      endMs: chunkEnd(chunk, text),
      text,
    });
  }
  return blocks;
}

export function filterTranscriptBlocks(blocks: readonly TranscriptBlock[], query: string, clock: (ms: number) => string = formatClock): TranscriptBlock[] {
  const q = query.trim().toLowerCase();
  if (!q) return [...blocks];
  return blocks.filter(
    (b) => b.text.toLowerCase().includes(q) || (b.speakerName ?? '').toLowerCase().includes(q) || clock(b.startMs).includes(q),
  );
}

/** The last block that starts at or before the playhead (blocks are in time order). */
export function activeTranscriptBlockId(blocks: readonly TranscriptBlock[], currentMs: number): number | null {
  let lo = 0;
  let hi = blocks.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (blocks[mid].startMs > currentMs) hi = mid;
    else lo = mid + 1;
  }
  return lo > 0 ? blocks[lo - 1].id : null;
}

export const isNear = (m: ReviewMoment, currentMs: number): boolean => hasTime(m) && Math.abs(m.atMs - currentMs) < NEAR_MS;

export type ThemeColor = 'teal' | 'red' | 'gray' | 'violet';

export function outcomeColor(outcome: HintOutcome): ThemeColor | null {
  if (outcome === 'followed') return 'teal';
  if (outcome === 'not_followed') return 'red';
  return null;
}

export const kindColor = (kind: MomentKind): ThemeColor => (kind === 'coaching' ? 'gray' : 'violet');

/** The moment's colour: its outcome's for coaching (null for partial), its kind's otherwise. */
export const momentColor = (m: ReviewMoment): ThemeColor | null => (m.kind === 'coaching' ? outcomeColor(m.outcome) : kindColor(m.kind));
