// Records of the coaching service's meeting endpoints, and readers that accept
// incomplete replies without failing.

/** One meeting that the bot attends now (GET /live-session/active). */
export interface ActiveSession {
  calendarEventId: string;
  meetingTitle: string | null;
  botStatus: string;
}

export interface ActiveSessionReply {
  active: ActiveSession | null;
}

/** GET /live-session/<id>/session-context; every field may be null. */
export interface SessionContext {
  botStatus: string | null;
  startedAt: string | null;
  meetingTitle: string | null;
  methodology: string | null;
  callType: string | null;
  repSpeakerId: string | null;
  endedAt: string | null;
}

/** POST /live-session/<id>/coaching/ask. */
export interface AskReply {
  askId?: string;
  hint?: string | null;
}

/** One meeting of GET /live-session/history. */
export interface SessionHistoryItem {
  botId: string;
  calendarEventId: string | null;
  title: string | null;
  startAt: string | null;
  endAt: string | null;
  botStatus: string;
  cancelledReason: string | null;
  hasRecording: boolean;
  meetingPlatform: string | null;
  canView: boolean;
}

/** GET /live-session/credits. */
export interface LiveSessionCredits {
  eligible: boolean;
  reasons: string[];
  isOrgAdmin: boolean;
}

/** POST /live-session/history/delete. */
export interface DeleteSessionsReply {
  deleted: number;
  skipped: number;
}

type Obj = Record<string, unknown>;
const isObj = (v: unknown): v is Obj => !!v && typeof v === 'object' && !Array.isArray(v);
const str = (v: unknown): string | null => (typeof v === 'string' ? v : null);
const num = (v: unknown): number => (typeof v === 'number' && Number.isFinite(v) ? v : 0);

export function readActiveSessionReply(raw: unknown): ActiveSessionReply {
  const a = isObj(raw) ? raw.active : null;
  if (!isObj(a) || !str(a.calendarEventId)) return { active: null };
  return {
    active: {
      calendarEventId: a.calendarEventId as string,
      meetingTitle: str(a.meetingTitle),
      botStatus: str(a.botStatus) ?? '',
    },
  };
}

export function readSessionContext(raw: unknown): SessionContext {
  const o = isObj(raw) ? raw : {};
  return {
    botStatus: str(o.botStatus),
    startedAt: str(o.startedAt),
    meetingTitle: str(o.meetingTitle),
    methodology: str(o.methodology),
    callType: str(o.callType),
    repSpeakerId: str(o.repSpeakerId),
    endedAt: str(o.endedAt),
  };
}

export function readAskReply(raw: unknown): AskReply {
  const o = isObj(raw) ? raw : {};
  const reply: AskReply = {};
  if (typeof o.askId === 'string') reply.askId = o.askId;
  if (typeof o.hint === 'string' || o.hint === null) reply.hint = o.hint as string | null;
  return reply;
}

/** The meetings of a history reply; entries that are not objects are dropped. */
export function readHistoryReply(raw: unknown): SessionHistoryItem[] {
  const list = isObj(raw) && Array.isArray(raw.sessions) ? raw.sessions : [];
  const out: SessionHistoryItem[] = [];
  list.forEach((s, i) => {
    if (!isObj(s)) return;
    out.push({
      botId: str(s.botId) ?? `row-${i}`,
      calendarEventId: str(s.calendarEventId) || null,
      title: str(s.title),
      startAt: str(s.startAt),
      endAt: str(s.endAt),
      botStatus: str(s.botStatus) ?? '',
      cancelledReason: str(s.cancelledReason),
      hasRecording: s.hasRecording === true,
      meetingPlatform: str(s.meetingPlatform),
      canView: s.canView === true,
    });
  });
  return out;
}

export function readCreditsReply(raw: unknown): LiveSessionCredits {
  const o = isObj(raw) ? raw : {};
  return {
    // An answer without the flag grants nothing but raises no alert either (no reasons).
    eligible: o.eligible !== false,
    reasons: Array.isArray(o.reasons) ? o.reasons.filter((r): r is string => typeof r === 'string') : [],
    isOrgAdmin: o.isOrgAdmin === true,
  };
}

export function readDeleteReply(raw: unknown): DeleteSessionsReply {
  const o = isObj(raw) ? raw : {};
  return { deleted: num(o.deleted), skipped: num(o.skipped) };
}
