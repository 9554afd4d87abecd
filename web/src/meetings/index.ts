// Meetings: the list, the active meeting, a meeting's context and questions to the coach.
export { activeSessionStore, LIVE_SESSION_FALLBACK_TITLE } from './activeSessionStore';
export { isEndedStatus, isRunningStatus } from './botStatus';
export { activeSessionKey, fetchActiveSession, useActiveSession, useSessionContext } from './queries';
export type { ActiveSession, ActiveSessionReply, AskReply, SessionContext } from './types';
export { PENDING_HINT, useAskCoach } from './useAskCoach';
