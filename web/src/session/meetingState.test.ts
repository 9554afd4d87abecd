import { describe, expect, it } from 'vitest';
import { hideLive, initialMeetingState, meetingReducer, readNavigationState, statusKind, type MeetingAction } from './meetingState';
import type { SessionContext } from '../meetings/types';

const ctx = (p: Partial<SessionContext>): SessionContext => ({
  botStatus: null,
  startedAt: null,
  meetingTitle: null,
  methodology: null,
  callType: null,
  repSpeakerId: null,
  endedAt: null,
  ...p,
});
const ID = 'evt-1';
const active = (id: string | null, botStatus = 'recording'): MeetingAction => ({
  type: 'active',
  reply: { active: id ? { calendarEventId: id, meetingTitle: null, botStatus } : null },
  calendarEventId: ID,
  now: 5_000,
});
const run = (nav: unknown, actions: MeetingAction[]) => actions.reduce(meetingReducer, initialMeetingState(readNavigationState(nav)));

describe('live page meeting state', () => {
  it('poll reports active, then not: ended, clock frozen, live tab hidden', () => {
    const s = run(null, [active(ID), active(null)]);
    expect(s.endedAtMs).toBe(5_000);
    expect(statusKind(s)).toBe('ended');
    expect(hideLive(s)).toBe(true);
  });

  it('navigation says recording but the poll never reports it: ended, live tab stays until the context says so', () => {
    let s = run({ botStatus: 'recording', startAt: '2025-01-01T10:00:00Z', title: 'X' }, [active('other')]);
    expect(statusKind(s)).toBe('ended');
    expect(hideLive(s)).toBe(false);
    s = meetingReducer(s, { type: 'context', context: ctx({ botStatus: 'ended', endedAt: '2025-01-01T11:00:00Z' }), now: 9_000 });
    expect(hideLive(s)).toBe(true);
    // endedAtMs was already set by the poll: it stays
    expect(s.endedAtMs).toBe(5_000);
  });

  it('session.ended for a meeting the poll never reported keeps the live tab', () => {
    const s = run(null, [{ type: 'sessionEnded', now: 7 }, { type: 'sessionEnded', now: 9 }]);
    expect(s).toMatchObject({ endedAtMs: 7, botStatus: 'ended' });
    expect(hideLive(s)).toBe(false);
  });

  it('a finished context sets the end from endedAt, or now when unparsable', () => {
    expect(run(null, [{ type: 'context', context: ctx({ botStatus: 'failed', endedAt: '2025-01-01T11:00:00Z' }), now: 1 }]).endedAtMs).toBe(
      Date.parse('2025-01-01T11:00:00Z'),
    );
    expect(run(null, [{ type: 'context', context: ctx({ botStatus: 'cancelled', endedAt: 'x' }), now: 42 }]).endedAtMs).toBe(42);
  });

  it('the context replaces only non-empty status, start and title, and copies the rest', () => {
    const s = run({ botStatus: 'joined', startAt: 'S', title: 'Nav title' }, [
      { type: 'context', context: ctx({ botStatus: '', startedAt: null, meetingTitle: 'Ctx title', methodology: 'MEDDIC', callType: ' ', repSpeakerId: 'r1' }), now: 1 },
    ]);
    expect(s).toMatchObject({ botStatus: 'joined', startedAt: 'S', title: 'Ctx title', methodology: 'MEDDIC', callType: ' ', repSpeakerId: 'r1', endedByContext: false });
  });

  it('the poll updates the status of this meeting and ignores others until it was active', () => {
    expect(run(null, [active(ID, 'joined')]).botStatus).toBe('joined');
    expect(statusKind(run(null, [active('other')]))).toBe('notRecording');
  });

  it('starts ended from a finished navigation status', () => {
    const s = run({ botStatus: 'ended' }, []);
    expect(hideLive(s)).toBe(true);
    expect(s.wasActive).toBe(false);
  });

  it('ignores navigation state of the wrong shape', () => {
    expect(readNavigationState('x')).toBeNull();
    expect(readNavigationState({ botStatus: 3 })).toEqual({ botStatus: null, startAt: null, title: null });
  });
});
