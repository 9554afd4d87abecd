// Records of the live streams and the contract of one stream connection.

/** One event of a stream, as the relay hands it over. */
export interface SseMessage {
  id: string | null;
  event: string;
  data: string;
}

export const SSE_UNAUTHORIZED = 'SSE_UNAUTHORIZED';

/** The failure that ends a connection. `code` is set only for a refused token. */
export interface StreamError extends Error {
  code?: typeof SSE_UNAUTHORIZED;
}

export interface TransportOptions {
  url: string;
  accessToken: string;
  signal: AbortSignal;
  lastEventId?: string;
  onMessage: (message: SseMessage) => void;
  onOpen: () => void;
  onError: (error: StreamError) => void;
}

/** Opens one connection; settles (never rejects) when the stream is over. */
export type StreamTransport = (options: TransportOptions) => Promise<void>;

/** Answers a new access token, or null when the session cannot be renewed. */
export type UnauthorizedHandler = () => Promise<string | null>;

export interface StreamHookOptions {
  calendarEventId: string;
  organizationId: string;
  baseUrl: string;
  accessToken: string | null;
  enabled?: boolean;
  onUnauthorized?: UnauthorizedHandler;
  fetchFn?: StreamTransport;
}

export type TranscriptStatus = 'idle' | 'connecting' | 'reconnecting' | 'open' | 'error';

export interface TranscriptChunk {
  chunkSeq: number;
  speakerId: string;
  speakerName: string | null;
  isRep: boolean | null;
  startMs: number;
  endMs: number | null;
  text: string;
}

export type CoachingSource = 'auto' | 'ask';

export interface CoachingPendingEvent {
  source: CoachingSource;
  generationId: number;
  transcriptAnchorSeq?: number | null;
}

export interface CoachingDeltaEvent {
  delta: string;
  generationId: number;
  transcriptAnchorSeq?: number | null;
}

export interface CoachingTurnEvent {
  source: CoachingSource;
  generationId: number;
  askId?: string;
  transcriptAnchorSeq?: number | null;
  suggestionText: string;
  message?: string;
  createdAt: string;
}

export interface CoachingInterruptedEvent {
  reason: string;
  askId?: string;
  generationId: number;
  transcriptAnchorSeq?: number | null;
}

export interface Buyer {
  name: string;
  jobTitle?: string;
  style?: string;
  compatibilityScore?: number | null;
  compatibilityLevel?: string;
  do?: string;
  dont?: string;
}

export interface CoachingBuyersEvent {
  buyers: Buyer[];
}

export interface AnalysisReadyEvent {
  calendarEventId?: string;
}

export interface CoachingHistoryItem {
  kind: 'auto.hint' | 'ask.answered' | string;
  id?: string;
  askId?: string;
  hint: string;
  message?: string;
  transcriptAnchorSeq?: number | null;
  createdAt: string;
}

/** A finished tip or answer, as the views show it. */
export interface CoachingTurn {
  id: string;
  hint: string;
  source: CoachingSource;
  askId?: string;
  message?: string;
  transcriptAnchorSeq: number | null;
  createdAt: string;
}

/** The tip being written. */
export interface StreamingHint {
  kind: 'auto.hint';
  id: string;
  hint: string;
  createdAt: string;
  generationId: number;
  transcriptAnchorSeq: number | null;
}

/** Handlers of the coaching stream's events; each receives the parsed payload. */
export interface CoachingHandlers {
  onPending?: (event: CoachingPendingEvent) => void;
  onDelta?: (event: CoachingDeltaEvent) => void;
  onTurn?: (event: CoachingTurnEvent) => void;
  onInterrupted?: (event: CoachingInterruptedEvent) => void;
  onBuyers?: (event: CoachingBuyersEvent) => void;
  onSessionEnded?: (event: unknown) => void;
  onAnalysisReady?: (event: AnalysisReadyEvent) => void;
}
