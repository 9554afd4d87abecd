// The live event channel: stream transports, stream hooks and the live coaching state.
export type {
  AnalysisReadyEvent,
  Buyer,
  CoachingBuyersEvent,
  CoachingDeltaEvent,
  CoachingHandlers,
  CoachingHistoryItem,
  CoachingInterruptedEvent,
  CoachingPendingEvent,
  CoachingSource,
  CoachingTurn,
  CoachingTurnEvent,
  SseMessage,
  StreamError,
  StreamHookOptions,
  StreamingHint,
  StreamTransport,
  TranscriptChunk,
  TranscriptStatus,
  TransportOptions,
  UnauthorizedHandler,
} from './types';
export { SSE_UNAUTHORIZED } from './types';
export { emitSseError, emitSseOpen, SSE_ERROR_EVENT, SSE_OPEN_EVENT, type SseNoticeDetail } from './notices';
export { relayEventStream } from './relayEventStream';
export { fetchEventStream } from './fetchEventStream';
export { dispatchCoachingEvent } from './dispatchCoachingEvent';
export { useCoachingStream, type CoachingStreamHandlers } from './useCoachingStream';
export { useTranscriptStream, type TranscriptStream } from './useTranscriptStream';
export { useLiveTranscript, type LiveTranscriptOptions } from './useLiveTranscript';
export { useLiveCoaching, type LiveCoachingOptions } from './useLiveCoaching';
export type { LiveCoaching } from './useCoachingState';
export { useCoachingHistory, coachingHistoryKey, type CoachingHistory, type CoachingHistoryOptions } from './useCoachingHistory';
export { useAnalysisReadyWatcher } from './useAnalysisReadyWatcher';
export { historyItemToTurn, historyTurnId, liveTurnId } from './coachingState';
