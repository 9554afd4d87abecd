// What the live session page knows of its meeting, learnt from the navigation state,
// the session context, the active-meeting poll and the coaching stream.
import type { ActiveSessionReply, SessionContext } from '../meetings';
import { isEndedStatus, isRunningStatus } from '../meetings';

export interface NavigationState {
  botStatus?: string | null;
  startAt?: string | null;
  title?: string | null;
}

export interface MeetingState {
  botStatus: string | null;
  startedAt: string | null;
  title: string | null;
  endedAtMs: number | null;
  methodology: string | null;
  callType: string | null;
  repSpeakerId: string | null;
  wasActive: boolean;
  seenActive: boolean;
  endedByContext: boolean;
}

export type MeetingAction =
  | { type: 'context'; context: SessionContext; now: number }
  | { type: 'active'; reply: ActiveSessionReply; calendarEventId: string; now: number }
  | { type: 'sessionEnded'; now: number };

const text = (v: unknown): string | null => (typeof v === 'string' ? v : null);

/** Reads the router's navigation state; anything else counts as none. */
export function readNavigationState(raw: unknown): NavigationState | null {
  if (!raw || typeof raw !== 'object') return null;
  const o = raw as Record<string, unknown>;
  return { botStatus: text(o.botStatus), startAt: text(o.startAt), title: text(o.title) };
}

export function initialMeetingState(nav: NavigationState | null): MeetingState {
  const status = nav?.botStatus ?? null;
  return {
    botStatus: status,
    startedAt: nav?.startAt ?? null,
    title: nav?.title ?? null,
    endedAtMs: null,
    methodology: null,
    callType: null,
    repSpeakerId: null,
    wasActive: isRunningStatus(status),
    seenActive: false,
    endedByContext: isEndedStatus(status),
  };
}

export function meetingReducer(s: MeetingState, a: MeetingAction): MeetingState {
  switch (a.type) {
    case 'context': {
      const c = a.context;
      const ended = isEndedStatus(c.botStatus);
      let endedAtMs = s.endedAtMs;
      if (ended && endedAtMs === null) {
        const parsed = c.endedAt ? Date.parse(c.endedAt) : NaN;
        endedAtMs = Number.isNaN(parsed) ? a.now : parsed;
      }
      return {
        ...s,
        botStatus: c.botStatus ? c.botStatus : s.botStatus,
        startedAt: c.startedAt ? c.startedAt : s.startedAt,
        title: c.meetingTitle ? c.meetingTitle : s.title,
        methodology: c.methodology,
        callType: c.callType,
        repSpeakerId: c.repSpeakerId,
        endedByContext: ended,
        endedAtMs,
      };
    }
    case 'active': {
      if (s.endedAtMs !== null) return s;
      const active = a.reply.active;
      if (active && active.calendarEventId === a.calendarEventId) {
        return { ...s, wasActive: true, seenActive: true, botStatus: active.botStatus ? active.botStatus : s.botStatus };
      }
      if (s.wasActive) return { ...s, endedAtMs: a.now, botStatus: 'ended' };
      return s;
    }
    case 'sessionEnded':
      return { ...s, endedAtMs: s.endedAtMs ?? a.now, botStatus: 'ended' };
  }
}

export const hideLive = (s: MeetingState): boolean => s.endedByContext || (s.endedAtMs !== null && s.seenActive);

export type StatusKind = 'ended' | 'live' | 'joined' | 'notRecording';

export function statusKind(s: MeetingState): StatusKind {
  if (s.endedAtMs !== null) return 'ended';
  if (s.botStatus === 'recording') return 'live';
  if (s.botStatus === 'joined') return 'joined';
  return 'notRecording';
}
