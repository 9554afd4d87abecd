import { describe, expect, it } from 'vitest';
import {
  historyTurns,
  initialCoachingState,
  reduceCoaching,
  type CoachingAction,
  type CoachingState,
} from './coachingState';

const NOW = '2025-01-01T10:00:00.000Z';
const pending = (source: string, generationId: number, anchor?: number | null): CoachingAction => ({
  type: 'pending',
  payload: { source, generationId, transcriptAnchorSeq: anchor },
});
const delta = (text: string, generationId: number, anchor?: number | null): CoachingAction => ({
  type: 'delta',
  payload: { delta: text, generationId, transcriptAnchorSeq: anchor },
  now: NOW,
});
const turn = (fields: Record<string, unknown>): CoachingAction => ({
  type: 'turn',
  payload: { source: 'auto', generationId: 5, createdAt: 'T0', suggestionText: 'Ask about budget', ...fields },
});
const interrupted = (fields: Record<string, unknown>): CoachingAction => ({
  type: 'interrupted',
  payload: { reason: 'barge-in', generationId: 5, ...fields },
});
const buyers = (list: unknown): CoachingAction => ({ type: 'buyers', payload: { buyers: list } });

function replay(actions: CoachingAction[]): CoachingState {
  return actions.reduce((s, a) => reduceCoaching(s, a).state, initialCoachingState);
}

function view(s: CoachingState) {
  return {
    turns: s.turns.map((t) => t.id),
    pending: [...s.pendingAnchorSeqs].sort((a, b) => a - b),
    hint: s.streamingHint && { id: s.streamingHint.id, hint: s.streamingHint.hint, anchor: s.streamingHint.transcriptAnchorSeq },
    buyers: s.buyers.map((b) => b.name),
  };
}

describe('live coaching state', () => {
  it.each<[string, CoachingAction[], Partial<ReturnType<typeof view>>]>([
    ['a pending tip without anchor waits at -1', [pending('auto', 1)], { pending: [-1] }],
    ['a turn without anchor removes -1', [pending('auto', 1), pending('ask', 2, 4), turn({ transcriptAnchorSeq: null })], { pending: [4], turns: ['auto-5-0'] }],
    ['an interruption without anchor removes nothing', [pending('auto', 1), interrupted({})], { pending: [-1] }],
    ['an interruption with an anchor removes it', [pending('auto', 1, 9), pending('auto', 2, 10), interrupted({ transcriptAnchorSeq: 9 })], { pending: [10] }],
    [
      'pieces of a tip are joined; its turn keeps the streamed text',
      [pending('auto', 5, 12), delta('Ask about ', 5, 12), delta('budget', 5, 12), turn({ transcriptAnchorSeq: 12 })],
      { hint: { id: 'streaming-5', hint: 'Ask about budget', anchor: 12 }, turns: ['auto-5-12'], pending: [] },
    ],
    [
      'the next automatic tip clears the streamed text',
      [delta('old', 5, 12), turn({ transcriptAnchorSeq: 12 }), pending('auto', 6, 13)],
      { hint: null, pending: [13] },
    ],
    ['an answer pending does not clear the streamed text', [delta('tip', 5, 1), pending('ask', 7, 2)], { hint: { id: 'streaming-5', hint: 'tip', anchor: 1 } }],
    [
      'pieces are not sorted by generation',
      [delta('a', 5, 1), delta('b', 6, 2)],
      { hint: { id: 'streaming-6', hint: 'ab', anchor: 2 } },
    ],
    ['an automatic interruption clears the streamed text', [delta('x', 5, 1), interrupted({ transcriptAnchorSeq: 1 })], { hint: null }],
    ['an answer interruption leaves it', [delta('x', 5, 1), interrupted({ askId: 'q1', transcriptAnchorSeq: 1 })], { hint: { id: 'streaming-5', hint: 'x', anchor: 1 } }],
    ['the same turn twice is listed once', [turn({ transcriptAnchorSeq: 3 }), turn({ transcriptAnchorSeq: 3 })], { turns: ['auto-5-3'] }],
    [
      'turns are newest first; answers are keyed by their question',
      [turn({ transcriptAnchorSeq: 3 }), turn({ source: 'ask', askId: 'q1', generationId: 9 }), turn({ source: 'ask', generationId: 9 })],
      { turns: ['auto-9-0', 'ask-q1', 'auto-5-3'] },
    ],
    ['buyers are replaced whole', [buyers([{ name: 'Ann' }, { name: 'Bo' }]), buyers([{ name: 'Cy' }])], { buyers: ['Cy'] }],
    ['an empty buyers list empties them', [buyers([{ name: 'Ann' }]), buyers([])], { buyers: [] }],
  ])('%s', (_, actions, expected) => {
    expect(view(replay(actions))).toMatchObject(expected);
  });

  it.each<[string, CoachingAction]>([
    ['a turn without text', turn({ suggestionText: undefined })],
    ['a payload that is not an object', { type: 'turn', payload: 'text' }],
    ['a null payload', { type: 'pending', payload: null }],
    ['a delta without text', { type: 'delta', payload: { generationId: 1 }, now: NOW }],
    ['buyers that are not a list', buyers({ name: 'Ann' })],
  ])('%s changes nothing', (_, action) => {
    const before = replay([pending('auto', 1, 2), delta('x', 1, 2), buyers([{ name: 'Ann' }])]);
    expect(reduceCoaching(before, action).state).toBe(before);
  });

  it('keeps the turn record and the events it came from', () => {
    const s = replay([
      turn({ source: 'ask', askId: 'q1', message: 'What next?', transcriptAnchorSeq: 4, suggestionText: 'Summarise', createdAt: 'T1' }),
    ]);
    expect(s.turns[0]).toEqual({
      id: 'ask-q1',
      hint: 'Summarise',
      source: 'ask',
      askId: 'q1',
      message: 'What next?',
      transcriptAnchorSeq: 4,
      createdAt: 'T1',
    });
    expect(replay([delta('pi', 3)]).streamingHint).toEqual({
      kind: 'auto.hint',
      id: 'streaming-3',
      hint: 'pi',
      createdAt: NOW,
      generationId: 3,
      transcriptAnchorSeq: null,
    });
  });

  it('logs each step with its figures', () => {
    const s = replay([pending('auto', 5, 12), delta('abc', 5, 12)]);
    expect(reduceCoaching(s, turn({ transcriptAnchorSeq: 12 })).logs).toEqual([
      ['[coaching.desktop] TURN', { source: 'auto', generationId: 5, askId: undefined, transcriptAnchorSeq: 12, hintLen: 16, hintPreview: 'Ask about budget' }],
      ['[coaching.desktop] TURN auto: keep streaming hint visible', { bufferLen: 3 }],
      ['[coaching.desktop] TURN: adding to turns state', { id: 'auto-5-12', turnsBefore: 0, turnsAfter: 1 }],
    ]);
    expect(reduceCoaching(s, interrupted({})).logs[1]).toEqual([
      '[coaching.desktop] INTERRUPTED auto: clearing streaming state',
      { bufferLen: 3, streamingHintPresent: 'yes' },
    ]);
  });
});

describe('coaching history', () => {
  it('maps items to turns with the ids the live turns use', () => {
    const reply = {
      items: [
        { kind: 'auto.hint', id: 'auto-5-12', hint: 'h1', transcriptAnchorSeq: 12, createdAt: 'T1' },
        { kind: 'auto.hint', hint: 'h2', createdAt: 'T2' },
        { kind: 'ask.answered', askId: 'q1', hint: 'a1', message: 'Q?', createdAt: 'T3' },
        { kind: 'ask.answered', hint: 'a2', createdAt: 'T4' },
        'garbage',
      ],
    };
    expect(historyTurns(reply)).toEqual([
      { id: 'auto-5-12', hint: 'h1', source: 'auto', transcriptAnchorSeq: 12, createdAt: 'T1' },
      { id: 'hist_T2', hint: 'h2', source: 'auto', transcriptAnchorSeq: null, createdAt: 'T2' },
      { id: 'ask-q1', hint: 'a1', source: 'ask', askId: 'q1', message: 'Q?', transcriptAnchorSeq: null, createdAt: 'T3' },
      { id: 'hist_ask_T4', hint: 'a2', source: 'ask', transcriptAnchorSeq: null, createdAt: 'T4' },
    ]);
    expect(historyTurns({})).toEqual([]);
    expect(historyTurns(null)).toEqual([]);
  });
});
