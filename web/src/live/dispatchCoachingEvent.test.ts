import { describe, expect, it, vi } from 'vitest';
import { dispatchCoachingEvent } from './dispatchCoachingEvent';
import type { CoachingHandlers } from './types';

const msg = (event: string, data = '{"x":1}') => ({ id: null, event, data });

describe('dispatchCoachingEvent', () => {
  it.each([
    ['coaching.pending', 'onPending', true],
    ['coaching.delta', 'onDelta', false],
    ['coaching.turn', 'onTurn', true],
    ['coaching.interrupted', 'onInterrupted', true],
    ['coaching.buyers', 'onBuyers', true],
    ['session.ended', 'onSessionEnded', true],
    ['analysis.ready', 'onAnalysisReady', true],
  ] as const)('%s goes to %s (name reported: %s)', (event, key, named) => {
    const handler = vi.fn();
    const onName = vi.fn();
    dispatchCoachingEvent(msg(event), { [key]: handler }, onName);
    expect(handler).toHaveBeenCalledWith({ x: 1 });
    expect(onName.mock.calls).toEqual(named ? [[event]] : []);
    // The name is reported also when no handler is given.
    onName.mockClear();
    dispatchCoachingEvent(msg(event), {}, onName);
    expect(onName).toHaveBeenCalledTimes(named ? 1 : 0);
  });

  it.each(['message', 'transcript.chunk', 'constructor', 'toString', ''])('ignores the event %j', (event) => {
    const onName = vi.fn();
    const all: CoachingHandlers = { onPending: vi.fn(), onTurn: vi.fn(), onSessionEnded: vi.fn() };
    expect(() => dispatchCoachingEvent(msg(event), all, onName)).not.toThrow();
    expect(onName).not.toHaveBeenCalled();
    for (const h of Object.values(all)) expect(h).not.toHaveBeenCalled();
  });

  it('swallows bad JSON and failing handlers', () => {
    const onSessionEnded = vi.fn();
    dispatchCoachingEvent(msg('session.ended', '{not json'), { onSessionEnded });
    expect(onSessionEnded).not.toHaveBeenCalled();
    const throwing = () => {
      throw new TypeError('boom');
    };
    expect(() => dispatchCoachingEvent(msg('coaching.turn'), { onTurn: throwing })).not.toThrow();
  });
});
