import { describe, expect, it } from 'vitest';
import type { TranscriptChunk } from '../../live/types';
import {
  activeChapterIndex,
  activeTranscriptBlockId,
  buildReviewMoments,
  buildSpeakerLanes,
  buildTranscriptBlocks,
  chapterWidths,
  clusterMarkers,
  filterMoments,
  filterTranscriptBlocks,
  findBiggestGap,
  formatClock,
  groupCoachingHints,
  nearestMarker,
  pointerToMs,
  soleBuyerName,
  timedMoments,
  timelinePercent,
  timelineTotalMs,
  transcriptPlainText,
} from './model';
import type { CoachingHint, PostCallAnalysis, PostCallReview, ReviewMoment, TimedMoment } from './types';

const MIN = 60_000;
const hint = (atMs: number | undefined, lever: string | undefined, outcome: CoachingHint['outcome'] = 'not_followed', text = 't'): CoachingHint => ({
  ...(atMs === undefined ? {} : { atMs }),
  ...(lever ? { lever } : {}),
  outcome,
  text,
});
const analysis = (p: Partial<PostCallAnalysis>): PostCallAnalysis => ({ status: 'completed', hints: [], keyInsights: [], objections: [], ...p });
const review = (p: Partial<PostCallReview>): PostCallReview => ({
  status: 'completed',
  didWell: [],
  toImprove: [],
  stats: null,
  roster: [],
  speakerSegments: [],
  ...p,
});

describe('coaching moments', () => {
  it.each([
    ['same lever within 4 minutes of the anchor', [hint(0, 'A'), hint(3 * MIN, 'A'), hint(5 * MIN, 'A')], [[0, 3 * MIN], [5 * MIN]]],
    ['exactly 4 minutes still joins', [hint(0, 'A'), hint(4 * MIN, 'A')], [[0, 4 * MIN]]],
    ['different levers at one time', [hint(10, 'A'), hint(10, 'B')], [[10], [10]]],
    ['no lever never groups', [hint(10, undefined), hint(10, undefined)], [[10], [10]]],
    ['an untimed tip stands alone', [hint(10, 'A'), hint(undefined, 'A')], [[10], [undefined]]],
  ])('%s', (_name, hints, groups) => {
    const moments = groupCoachingHints(hints);
    expect(moments.map((m) => (m.kind === 'coaching' ? m.hints.map((h) => h.atMs) : []))).toEqual(groups);
    expect(moments.map((m) => m.id)).toEqual(groups.map((_, i) => `coaching-${i}`));
  });

  it.each([
    [['not_followed', 'partial'], 'partial'],
    [['not_followed', 'partial', 'followed'], 'followed'],
    [['not_followed', 'not_followed'], 'not_followed'],
  ] as const)('outcomes %j make %s', (outcomes, expected) => {
    const [m] = groupCoachingHints(outcomes.map((o, i) => hint(i * 1000, 'A', o)));
    expect(m.kind === 'coaching' && m.outcome).toBe(expected);
  });

  it('orders kinds at equal times and puts untimed moments last in reply order', () => {
    const a = analysis({
      hints: [hint(undefined, undefined, 'followed', 'untimed tip'), hint(5000, undefined, 'followed', 'tip')],
      keyInsights: [{ text: 'untimed insight', type: 'concern' }, { atMs: 5000, text: 'insight', type: 'pain_point' }],
      objections: [{ atMs: 5000, title: 'Price', response: 'resp' }, { title: 'Only title' }],
    });
    const moments = buildReviewMoments(a, null);
    expect(moments.map((m) => [m.id, m.headline])).toEqual([
      ['coaching-0', 'tip'],
      ['buyer-1', 'insight'],
      ['objection-0', 'resp'],
      ['coaching-1', 'untimed tip'],
      ['buyer-0', 'untimed insight'],
      ['objection-1', 'Only title'],
    ]);
  });

  it('names the buyer of an insight from the insight, else the sole named buyer', () => {
    const roster = [
      { speakerId: 'b1', name: '  Priya ', email: null, role: 'buyer' as const },
      { speakerId: 'b2', name: '  ', email: null, role: 'buyer' as const },
    ];
    expect(soleBuyerName(review({ roster }))).toBe('Priya');
    expect(soleBuyerName(review({ roster: [...roster, { speakerId: 'b3', name: 'Lee', email: null, role: 'buyer' }] }))).toBeNull();
    expect(soleBuyerName(review({ roster, status: 'pending' }))).toBeNull();
    const moments = buildReviewMoments(analysis({ keyInsights: [{ text: 'a', type: 'concern' }, { text: 'b', type: 'concern', speakerName: 'Own' }] }), 'Priya');
    expect(moments.map((m) => m.kind === 'buyer' && m.speakerName)).toEqual(['Priya', 'Own']);
  });

  it('filters by headline and by clock text', () => {
    const moments = buildReviewMoments(analysis({ hints: [hint(95_000, undefined, 'followed', 'Ask about Budget'), hint(20_000, undefined, 'followed', 'other')] }), null);
    expect(filterMoments(moments, '1:3').map((m) => m.headline)).toEqual(['Ask about Budget']);
    expect(filterMoments(moments, '  BUDGET ').map((m) => m.headline)).toEqual(['Ask about Budget']);
    expect(filterMoments(moments, '   ')).toHaveLength(2);
  });
});

describe('speaker lanes', () => {
  it('orders rep, buyer, team; labels from the roster; unknown speakers are violet buyers', () => {
    const lanes = buildSpeakerLanes(
      [
        { speakerId: 'team', startMs: 0, endMs: 1 },
        { speakerId: 'x', startMs: 50, endMs: 60 },
        { speakerId: 'rep', startMs: 100, endMs: 200 },
        { speakerId: 'b', startMs: 10, endMs: 20 },
        { speakerId: 'rep', startMs: 5, endMs: 6 },
      ],
      [
        { speakerId: 'rep', name: null, email: 'rep@x', role: 'rep' },
        { speakerId: 'team', name: 'Sam', email: null, role: 'team' },
        { speakerId: 'b', name: 'Priya', email: null, role: 'buyer' },
      ],
    );
    expect(lanes.map((l) => [l.speakerId, l.label, l.color])).toEqual([
      ['rep', 'rep@x', 'teal'],
      ['b', 'Priya', 'violet'],
      ['x', 'x', 'violet'],
      ['team', 'Sam', 'gray'],
    ]);
    expect(lanes[0].segments.map((s) => s.startMs)).toEqual([100, 5]);
    expect(buildSpeakerLanes(undefined, [])).toEqual([]);
  });
});

describe('timeline arithmetic', () => {
  const timed = (kind: 'coaching' | 'buyer', ...times: number[]) =>
    times.map((atMs, i) => ({ id: `${kind}-${i}`, kind, atMs, headline: '', hints: [], outcome: 'followed', insight: { text: '', type: '' } }) as unknown as TimedMoment);

  it.each([
    [300, [], [], 300_000],
    [12.3456, [], [], 12_346],
    [null, [{ startMs: 30 * MIN, title: '' }], timed('coaching', 42 * MIN), 42 * MIN],
    [0, [], [], 0],
    [-5, [{ startMs: 1000, title: '' }], [], 1000],
  ])('total of duration %s', (duration, chapters, moments, total) => {
    expect(timelineTotalMs(duration, chapters, moments)).toBe(total);
  });

  it.each([
    [50, 200, 25],
    [-10, 200, 0],
    [500, 200, 100],
    [5, 0, 0],
  ])('timelinePercent(%s, %s) = %s', (ms, total, pct) => expect(timelinePercent(ms, total)).toBe(pct));

  it.each([
    [150, { left: 100, width: 200 }, 1000, 250],
    [50, { left: 100, width: 200 }, 1000, 0],
    [400, { left: 100, width: 200 }, 1000, 1000],
    [150, { left: 100, width: 0 }, 1000, 0],
    [100.5, { left: 100, width: 3 }, 1000, 167],
  ])('pointer at %s over %j', (x, rect, total, ms) => expect(pointerToMs(x, rect, total)).toBe(ms));

  it('finds the active chapter and the chapter widths', () => {
    const chapters = [
      { startMs: 1000, title: 'a' },
      { startMs: 4000, title: 'b' },
    ];
    expect([0, 1000, 3999, 4000, 9999].map((t) => activeChapterIndex(chapters, t))).toEqual([-1, 0, 0, 1, 1]);
    expect(chapterWidths(chapters, 10_000)).toEqual([30, 60]);
    expect(chapterWidths(chapters, 0)).toEqual([50, 50]);
    expect(chapterWidths([{ startMs: 5000, title: '' }], 4000)).toEqual([0]);
  });

  it('clusters within one percentage point of the anchor', () => {
    expect(clusterMarkers(timed('coaching', 0, 5000, 6000), 600_000).map((m) => m.moments.map((x) => x.atMs))).toEqual([[0, 5000], [6000]]);
    expect(clusterMarkers(timed('coaching', 0, 5000, 5999), 600_000).map((m) => m.moments.length)).toEqual([3]);
    const [first] = clusterMarkers(timed('coaching', 100, 200), 600_000);
    expect([first.id, first.atMs]).toEqual(['coaching-0', 100]);
  });

  it('picks the nearest marker within reach, the later on a tie', () => {
    const markers = clusterMarkers(timed('coaching', 1000, 3000), 100_000);
    expect(nearestMarker(markers, 2000, 1000)?.atMs).toBe(3000);
    expect(nearestMarker(markers, 2000, 999)).toBeNull();
    expect(nearestMarker(markers, 1100, 1000)?.atMs).toBe(1000);
  });
});

describe('biggest gap', () => {
  const lever = (score: number | null) => ({ score, rationale: '' });
  const moments = (...outcomes: ('followed' | 'partial' | 'not_followed')[]) =>
    buildReviewMoments(analysis({ hints: outcomes.map((o, i) => hint(i * 10 * MIN, 'A', o)) }), null);

  it.each([
    ['lowest score, earlier lever on a tie', { gravitas: lever(6), empathy: lever(4), objectionHandling: lever(4), probingQuestions: lever(null) }, 'empathy'],
    ['no scores', { gravitas: lever(null) }, null],
  ])('%s', (_n, levers, expected) => {
    const gap = findBiggestGap(review({ influence: { composite: 5, levers } }), moments('followed', 'not_followed'));
    expect(gap?.lever ?? null).toBe(expected);
    if (gap) expect(gap.openCount).toBe(1);
  });

  it('needs a completed review with influence', () => {
    const levers = { gravitas: lever(3) };
    expect(findBiggestGap(review({ status: 'failed', influence: { composite: null, levers } }), [])).toBeNull();
    expect(findBiggestGap(review({}), [])).toBeNull();
    expect(findBiggestGap(review({ influence: { composite: null, levers } }), [])).toEqual({ lever: 'gravitas', openCount: 0 });
  });
});

describe('clock', () => {
  it.each([
    [0, '0:00'],
    [59_999, '0:59'],
    [120_000, '2:00'],
    [3_725_000, '62:05'],
    [-5000, '0:00'],
    [Number.NaN, '0:00'],
  ])('formatClock(%s) = %s', (ms, text) => expect(formatClock(ms)).toBe(text));
});

describe('transcript blocks', () => {
  const chunk = (seq: number, speakerId: string, startMs: number, text: string, endMs: number | null = startMs + 500): TranscriptChunk => ({
    chunkSeq: seq,
    speakerId,
    speakerName: speakerId === 'r' ? ' Dana ' : null,
    isRep: speakerId === 'r',
    startMs,
    endMs,
    text,
  });

  it.each([
    ['1,499 ms apart merge', [chunk(1, 'r', 0, 'a', 1000), chunk(2, 'r', 2499, 'b')], [[1, 'a b']]],
    ['1,500 ms apart split', [chunk(1, 'r', 0, 'a', 1000), chunk(2, 'r', 2500, 'b')], [[1, 'a'], [2, 'b']]],
    ['another speaker splits', [chunk(1, 'r', 0, 'a'), chunk(2, 'b', 100, 'b')], [[1, 'a'], [2, 'b']]],
    ['a pause of 0.4 s after 30 s splits', [chunk(1, 'r', 0, 'a', 29_800), chunk(2, 'r', 30_200, 'b')], [[1, 'a'], [2, 'b']]],
    ['45 s splits without a pause', [chunk(1, 'r', 0, 'a', 45_000), chunk(2, 'r', 45_000, 'b')], [[1, 'a'], [2, 'b']]],
    ['blank chunks are dropped and do not break a block', [chunk(1, 'r', 0, ' a ', 1000), chunk(2, 'b', 1200, '   '), chunk(3, 'r', 1300, 'c')], [[1, 'a c']]],
    ['out-of-order chunks are sorted by time then sequence', [chunk(5, 'r', 3000, 'late'), chunk(4, 'b', 0, 'x'), chunk(3, 'b', 0, 'first')], [[3, 'first x'], [5, 'late']]],
  ] as const)('%s', (_n, chunks, expected) => {
    expect(buildTranscriptBlocks(chunks).map((b) => [b.id, b.text])).toEqual(expected);
  });

  it('estimates an end of 400 ms a word and finds the active block', () => {
    const blocks = buildTranscriptBlocks([chunk(1, 'r', 1000, 'one  two three', null), chunk(2, 'b', 5000, 'x')]);
    expect(blocks[0].endMs).toBe(2200);
    expect([0, 1000, 4999, 5000, 99_999].map((t) => activeTranscriptBlockId(blocks, t))).toEqual([null, 1, 1, 2, 2]);
    expect(transcriptPlainText(blocks)).toBe('[0:01] Dana: one  two three\n[0:05] b: x');
    expect(filterTranscriptBlocks(blocks, 'dana').map((b) => b.id)).toEqual([1]);
    expect(filterTranscriptBlocks(blocks, '0:05').map((b) => b.id)).toEqual([2]);
  });
});

it('timedMoments keeps only moments with a time', () => {
  const moments: ReviewMoment[] = buildReviewMoments(analysis({ hints: [hint(1, undefined), hint(undefined, undefined)] }), null);
  expect(timedMoments(moments).map((m) => m.id)).toEqual(['coaching-0']);
});
