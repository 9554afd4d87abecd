// The reconnecting connection loop behind the coaching and transcript stream hooks.
import { apiPath, withQuery } from '../api';
import { failureText, isUnauthorized } from './notices';
import type { SseMessage, StreamError, StreamTransport, TranscriptStatus, UnauthorizedHandler } from './types';

export type StreamKind = 'coaching' | 'transcript';

const BASE_DELAY_MS = 1500;
const MAX_DELAY_MS = 15000;
const JITTER_MS = 500;
const TOKEN_WAIT_MS = 500;

/** Wait before the next attempt; `attempt` is the loop's counter when the wait starts. */
export function backoffDelay(kind: StreamKind, attempt: number, random: () => number = Math.random): number {
  const exponent = kind === 'coaching' ? attempt : attempt - 1;
  return Math.min(BASE_DELAY_MS * 2 ** exponent, MAX_DELAY_MS) + Math.floor(random() * JITTER_MS);
}

export function streamUrl(baseUrl: string, calendarEventId: string, kind: StreamKind, organizationId: string): string {
  return baseUrl + withQuery(apiPath`/live-session/${calendarEventId}/stream/${kind}`, { organizationId });
}

export interface StreamLoopOptions {
  kind: StreamKind;
  url: string;
  calendarEventId: string;
  // Read at the moment they are used, so the latest values always apply.
  getToken: () => string | null;
  setToken: (token: string) => void;
  getTransport: () => StreamTransport;
  getOnUnauthorized: () => UnauthorizedHandler | undefined;
  onMessage: (message: SseMessage) => void;
  /** Coaching: the connection opened after two or more consecutive attempts. */
  onReconnect?: () => void;
  /** Transcript: the highest chunk sequence seen (0 before any). */
  getLastSeq?: () => number;
  setStatus?: (status: TranscriptStatus) => void;
  random?: () => number;
}

/** Starts the loop; answers the function that cancels it. */
export function startStreamLoop(o: StreamLoopOptions): () => void {
  const label = `[sse:${o.kind}]`;
  const tag = `${o.kind}/${o.calendarEventId.slice(0, 8)}`;
  const transcript = o.kind === 'transcript';
  const lastSeq = () => o.getLastSeq?.() ?? 0;
  let cancelled = false;
  let attempt = 0;
  let controller: AbortController | null = null;
  let timer: ReturnType<typeof setTimeout> | null = null;

  const schedule = (ms: number) => {
    timer = setTimeout(() => {
      timer = null;
      void run();
    }, ms);
  };

  const onOpen = () => {
    if (cancelled) return;
    if (transcript) {
      console.log(`${label} open attempt=${attempt} lastSeq=${lastSeq()}`);
      o.setStatus?.('open');
      attempt = 0;
    } else {
      const wasReconnect = attempt > 1;
      console.log(`${label} open attempt=${attempt} wasReconnect=${wasReconnect}`);
      attempt = 0;
      if (wasReconnect) o.onReconnect?.();
    }
  };

  const refresh = async (handler: UnauthorizedHandler) => {
    let token: string | null;
    try {
      token = await handler();
    } catch (failure) {
      // A failing renewal is passing: the next attempt runs with the current token.
      console.warn(`${label} refresh failed tag=${tag}`, failureText(failure));
      return;
    }
    if (token) {
      o.setToken(token);
      console.log(`${label} token refreshed, reconnecting tag=${tag}`);
      return;
    }
    if (cancelled) return;
    console.warn(`${label} refresh returned null, stopping tag=${tag}`);
    cancelled = true;
    if (transcript) o.setStatus?.('error');
  };

  const onError = (error: StreamError) => {
    if (cancelled) return;
    if (isUnauthorized(error)) {
      console.warn(`${label} 401 attempt=${attempt} tag=${tag}`);
      const handler = o.getOnUnauthorized();
      if (handler) void refresh(handler);
      else console.warn(`${label} 401 no handler, will retry tag=${tag}`);
      return;
    }
    console.warn(`${label} error attempt=${attempt} tag=${tag}`, error.message);
    if (transcript) o.setStatus?.('error');
  };

  async function run(): Promise<void> {
    if (cancelled) return;
    const token = o.getToken();
    if (!token) {
      schedule(TOKEN_WAIT_MS);
      return;
    }
    const ac = new AbortController();
    controller = ac;
    if (transcript) {
      const m = lastSeq();
      console.log(`${label} ${m > 0 ? 'reconnect' : 'connect'} attempt=${attempt} lastSeq=${m}`);
      o.setStatus?.(m > 0 ? 'reconnecting' : 'connecting');
    } else {
      console.log(`${label} ${attempt === 0 ? 'connect' : 'reconnect'} attempt=${attempt}`);
      attempt += 1;
    }
    try {
      await o.getTransport()({
        url: o.url,
        accessToken: token,
        signal: ac.signal,
        lastEventId: transcript ? String(lastSeq()) : undefined,
        onOpen,
        onMessage: o.onMessage,
        onError,
      });
    } catch (failure) {
      // A transport that breaks its contract and rejects counts as a failed connection.
      if (!ac.signal.aborted) onError(new Error(failureText(failure)));
    }
    if (cancelled) return;
    if (transcript) {
      console.log(`${label} disconnected attempt=${attempt} lastSeq=${lastSeq()} tag=${tag}`);
      o.setStatus?.('reconnecting');
      attempt += 1;
    } else {
      console.log(`${label} disconnected attempt=${attempt} tag=${tag}`);
    }
    schedule(backoffDelay(o.kind, attempt, o.random));
  }

  void run();
  return () => {
    cancelled = true;
    controller?.abort();
    if (timer !== null) clearTimeout(timer);
    timer = null;
  };
}
