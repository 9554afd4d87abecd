import { describe, expect, it } from 'vitest';
import { analysisReady, initialAnalysisWatch, watchActive, type AnalysisWatch } from './analysisWatch';

type Step = ['active', string | null] | ['ready', unknown];
const run = (steps: Step[]) =>
  steps.reduce<AnalysisWatch>((s, [kind, v]) => (kind === 'active' ? watchActive(s, v as string | null) : analysisReady(s, v)), initialAnalysisWatch);

describe('analysis-ready watch', () => {
  it.each<[string, Step[], string | null, string[]]>([
    ['an active meeting is watched', [['active', 'A']], 'A', []],
    ['it stays watched when the meeting goes away', [['active', 'A'], ['active', null]], 'A', []],
    ['ready without an id ends the watch', [['active', 'A'], ['ready', {}]], null, ['A']],
    ['an announced meeting is not watched again', [['active', 'A'], ['ready', {}], ['active', 'A']], null, ['A']],
    ['a later meeting is watched', [['active', 'A'], ['ready', {}], ['active', 'B']], 'B', ['A']],
    ['ready for another meeting ends the watch', [['active', 'A'], ['ready', { calendarEventId: 'B' }]], null, ['B']],
    ['...and the same active meeting is watched again', [['active', 'A'], ['ready', { calendarEventId: 'B' }], ['active', 'A']], 'A', ['B']],
    ['a repeated ready changes nothing', [['active', 'A'], ['ready', { calendarEventId: 'B' }], ['active', 'A'], ['ready', { calendarEventId: 'B' }]], 'A', ['B']],
    ['ready while nothing is watched, without an id, changes nothing', [['ready', {}]], null, []],
    ['a payload that is not an object is ignored', [['active', 'A'], ['ready', null]], 'A', []],
  ])('%s', (_, steps, watched, announced) => {
    const s = run(steps);
    expect(s.watched).toBe(watched);
    expect([...s.announced]).toEqual(announced);
  });
});
