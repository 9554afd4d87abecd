import { describe, expect, it } from 'vitest';
import { formatElapsed, formatLineTime, formatTipTime, twoDigits } from './clock';
import { paramFromTab, shownTab, tabFromParam } from './tabs';
import { isRepChunk, speakerColor, speakerInitial, speakerLabel } from './speaker';
import { focusTipIndex, nextTip, prevTip, tipPosition, type TipChoice } from './tipNavigator';
import { askThread, autoTips, compatibilityColor, compatibilityTooltip, threadTurns, tipsByAnchor, unsetContextCount, type TurnLike } from './tips';

describe('clock texts', () => {
  const start = '2025-01-15T10:00:00.000Z';
  const at = (s: number) => Date.parse(start) + s * 1000;
  it.each([
    [start, at(3723), '01:02:03'],
    [start, at(3599), '59:59'],
    [start, at(3599.9), '59:59'],
    [start, at(0), '00:00'],
    [start, at(-30), '00:00'],
    [start, Number.POSITIVE_INFINITY, '00:00'],
    [start, at(36_000), '10:00:00'],
    [null, at(10), '--:--'],
    ['', at(10), '--:--'],
    ['not a time', at(10), '--:--'],
  ])('elapsed %s to %s', (s, end, text) => {
    expect(formatElapsed(s, end)).toBe(text);
  });

  it.each([
    [0, '00:00'],
    [5_999, '00:05'],
    [75 * 60_000 + 3_000, '75:03'],
    [-1, ''],
    [null, ''],
    [undefined, ''],
    [Number.NaN, ''],
  ])('line time %s', (ms, text) => {
    expect(formatLineTime(ms as number)).toBe(text);
  });

  it('tip time is the local HH:MM, empty when unparsable', () => {
    expect(formatTipTime(new Date(2025, 0, 1, 9, 5).toISOString())).toBe('09:05');
    expect(formatTipTime('nope')).toBe('');
    expect(formatTipTime(null)).toBe('');
  });

  it.each([[0, '00'], [3, '03'], [12, '12'], [120, '120']])('two digits %s', (n, text) => {
    expect(twoDigits(n)).toBe(text);
  });
});

describe('page tabs', () => {
  it.each([
    ['analysis', false, 'postCall', 'postCall'],
    ['summary', false, 'summary', 'summary'],
    ['live', false, 'live', 'live'],
    [null, false, 'live', 'live'],
    ['bogus', false, 'live', 'live'],
    ['live', true, 'live', 'postCall'],
    [null, true, 'live', 'postCall'],
    ['summary', true, 'summary', 'summary'],
  ] as const)('tab=%s hideLive=%s', (param, hideLive, requested, shown) => {
    expect(tabFromParam(param)).toBe(requested);
    expect(shownTab(tabFromParam(param), hideLive)).toBe(shown);
  });
  it('writes tabs back', () => {
    expect(['live', 'postCall', 'summary'].map((t) => paramFromTab(t as never))).toEqual(['live', 'analysis', 'summary']);
  });
});

describe('speakers', () => {
  it.each([
    [{ speakerId: 's1', speakerName: 'Ana', isRep: true }, 'rep-x', true],
    [{ speakerId: 's1', speakerName: 'Ana', isRep: false }, 's1', false],
    [{ speakerId: 's1', speakerName: 'Ana', isRep: null }, 's1', true],
    [{ speakerId: 's1', speakerName: 'Ana' }, 's2', false],
    [{ speakerId: 's1', speakerName: 'Ana' }, null, false],
  ])('isRep %o with rep %s', (chunk, rep, expected) => {
    expect(isRepChunk(chunk, rep)).toBe(expected);
  });

  it.each([
    [{ speakerId: 'spk_7', speakerName: '  maria ' }, 'maria', 'M'],
    [{ speakerId: 'spk_7', speakerName: null }, 'spk_7', 'S'],
    [{ speakerId: 'spk_7', speakerName: '   ' }, 'spk_7', '?'],
    [{ speakerId: '', speakerName: null }, '', '?'],
  ])('label and initial of %o', (chunk, label, initial) => {
    expect(speakerLabel(chunk)).toBe(label);
    expect(speakerInitial(chunk)).toBe(initial);
  });

  it.each([
    // hash("a") = 97 -> 97 % 6 = 1
    ['a', false, 'teal'],
    // hash("ab") = 3105 -> 3105 % 6 = 3
    ['ab', false, 'cyan'],
    ['', false, 'gray'],
    ['anything', true, 'blue'],
  ])('colour of %j (rep %s)', (id, rep, color) => {
    expect(speakerColor(id, rep)).toBe(color);
  });

  it('uses the absolute value of a wrapped negative hash', () => {
    // A long id overflows 32 bits; the pick stays within the six colours.
    let h = 0;
    const id = 'speaker-with-a-fairly-long-identifier-0123456789';
    for (let i = 0; i < id.length; i++) h = (Math.imul(h, 31) + id.charCodeAt(i)) | 0;
    const colours = ['gray', 'teal', 'violet', 'cyan', 'grape', 'indigo'];
    expect(speakerColor(id, false)).toBe(colours[Math.abs(h) % 6]);
  });
});

describe('tip navigator', () => {
  // Walk a sequence of actions over a growing list of tips.
  type Step = ['prev' | 'next' | 'add' | ['focus', string]];
  function run(start: number, steps: Step[0][]) {
    let n = start;
    let c: TipChoice = null;
    const seen: string[] = [];
    const ids = () => Array.from({ length: n }, (_, i) => `t${i}`);
    for (const s of steps) {
      if (s === 'prev') c = prevTip(n, c);
      else if (s === 'next') c = nextTip(n, c);
      else if (s === 'add') n++;
      else c = focusTipIndex(ids(), c, s[1]);
      const p = tipPosition(n, c);
      seen.push(`${p.position}/${p.total}${p.isLatest ? ' latest' : ''}`);
    }
    return seen;
  }

  it('follows the latest, steps back, returns to following', () => {
    expect(run(3, ['next', 'prev', 'prev', 'prev', 'next', 'next', 'add'])).toEqual([
      '3/3 latest',
      '2/3',
      '1/3',
      '1/3',
      '2/3',
      '3/3 latest',
      '4/4 latest',
    ]);
  });

  it('keeps a pinned tip while tips arrive, focus pins or releases', () => {
    expect(run(3, ['prev', 'add', ['focus', 't3'], ['focus', 't1'], ['focus', 'missing'], 'add'])).toEqual([
      '2/3',
      '2/4',
      '4/4 latest',
      '2/4',
      '2/4',
      '2/5',
    ]);
  });

  it.each([
    [0, null, { index: -1, position: 0, total: 0, isLatest: true, canGoPrev: false, canGoNext: false }],
    [1, null, { index: 0, position: 1, total: 1, isLatest: true, canGoPrev: false, canGoNext: false }],
    [3, 0, { index: 0, position: 1, total: 3, isLatest: false, canGoPrev: false, canGoNext: true }],
    [3, 9, { index: 2, position: 3, total: 3, isLatest: true, canGoPrev: true, canGoNext: false }],
  ])('position of %s tips with choice %s', (n, c, expected) => {
    expect(tipPosition(n, c)).toEqual(expected);
  });

  it('with no tips every step goes back to following', () => {
    expect(prevTip(0, 2)).toBeNull();
    expect(nextTip(0, 2)).toBeNull();
  });
});

describe('turn lists', () => {
  const turn = (id: string, source: string, createdAt: string, anchor: number | null = 1, hint = 'h'): TurnLike => ({
    id,
    source,
    hint,
    createdAt,
    transcriptAnchorSeq: anchor,
  });

  it('merges live and history auto tips by id, anchored and non-empty only, oldest first', () => {
    const live = [turn('auto-2-5', 'auto', '2025-01-01T10:02:00Z', 5), turn('ask-q', 'ask', '2025-01-01T10:03:00Z')];
    const history = [
      turn('auto-2-5', 'auto', '2025-01-01T10:02:00Z', 5),
      turn('h1', 'auto', '2025-01-01T10:00:00Z', 2),
      turn('h2', 'auto', '2025-01-01T09:00:00Z', null),
      turn('h3', 'auto', '2025-01-01T09:30:00Z', 3, ''),
    ];
    const tips = autoTips(live, history);
    expect(tips.map((t) => t.id)).toEqual(['h1', 'auto-2-5']);
    expect(tips[0]).toEqual({ kind: 'auto.hint', id: 'h1', hint: 'h', transcriptAnchorSeq: 2, createdAt: '2025-01-01T10:00:00Z', generationId: 0 });
    expect(threadTurns(live, history).map((t) => t.id)).toEqual(['auto-2-5', 'ask-q', 'h1', 'h2', 'h3']);
  });

  it('builds the ask thread oldest first without duplicates of answered local turns', () => {
    const local = [turn('local_2', 'ask', '2025-01-01T10:05:00Z'), turn('ask-q1', 'ask', '2025-01-01T10:04:00Z')];
    const turns = [turn('ask-q1', 'ask', '2025-01-01T10:04:00Z'), turn('auto-1-1', 'auto', '2025-01-01T10:01:00Z'), turn('ask-q0', 'ask', '2025-01-01T10:00:00Z')];
    expect(askThread(local, turns).map((t) => t.id)).toEqual(['ask-q0', 'ask-q1', 'local_2']);
  });

  it('indexes tips by anchor, the later one winning', () => {
    const tips = autoTips([], [turn('a', 'auto', '2025-01-01T10:00:00Z', 4), turn('b', 'auto', '2025-01-01T10:01:00Z', 4)]);
    expect(tipsByAnchor(tips).get(4)?.id).toBe('b');
  });
});

describe('session context', () => {
  it.each([
    [null, null, 2],
    ['  ', 'MEDDIC', 1],
    ['Discovery', '', 1],
    ['Discovery', 'MEDDIC', 0],
  ])('unset count of %j / %j', (callType, methodology, count) => {
    expect(unsetContextCount(callType, methodology)).toBe(count);
  });

  it.each([
    [100, 'teal'],
    [70, 'teal'],
    [69, 'yellow'],
    [40, 'yellow'],
    [39, 'red'],
    [0, 'red'],
  ] as const)('compatibility %s is %s', (score, color) => {
    expect(compatibilityColor(score)).toBe(color);
  });

  it('words the compatibility tooltip with and without level', () => {
    expect(compatibilityTooltip(82, 'High')).toBe('Compatibility 82/100 · High');
    expect(compatibilityTooltip(0)).toBe('Compatibility 0/100');
  });
});
