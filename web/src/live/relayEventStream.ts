// A stream connection through the native relay: sse_connect / sse_disconnect and
// the sse:<streamId>:* events.
import { invoke } from '../platform/bridge';
import { listen } from '../platform/events';
import type { UnlistenFn } from '../platform/bridge';
import { emitSseError, emitSseOpen, failureText, streamErrorFromText } from './notices';
import type { SseMessage, StreamError, TransportOptions } from './types';

function toMessage(payload: unknown): SseMessage | null {
  if (!payload || typeof payload !== 'object') return null;
  const p = payload as Record<string, unknown>;
  if (typeof p.event !== 'string' || typeof p.data !== 'string') return null;
  return { id: typeof p.id === 'string' ? p.id : null, event: p.event, data: p.data };
}

export async function relayEventStream(options: TransportOptions): Promise<void> {
  const { url, signal } = options;
  if (signal.aborted) return;
  const streamId = crypto.randomUUID();
  const prefix = `sse:${streamId}:`;
  const unlisteners: UnlistenFn[] = [];

  const fail = (error: StreamError) => {
    emitSseError({ url, error });
    options.onError(error);
  };

  try {
    // All three must be in place before the relay can emit anything.
    const registrations = await Promise.allSettled([
      listen<unknown>(`${prefix}message`, ({ payload }) => {
        if (signal.aborted) return;
        const message = toMessage(payload);
        if (message) options.onMessage(message);
      }),
      listen<null>(`${prefix}open`, () => {
        if (signal.aborted) return;
        emitSseOpen(url);
        options.onOpen();
      }),
      listen<unknown>(`${prefix}error`, ({ payload }) => {
        if (signal.aborted) return;
        fail(streamErrorFromText(failureText(payload)));
      }),
    ]);
    for (const r of registrations) if (r.status === 'fulfilled') unlisteners.push(r.value);
    const refused = registrations.find((r): r is PromiseRejectedResult => r.status === 'rejected');
    if (refused) throw refused.reason;
    if (signal.aborted) return;

    const onAbort = () => {
      invoke('sse_disconnect', { streamId }).catch(() => {});
    };
    signal.addEventListener('abort', onAbort, { once: true });
    try {
      await invoke('sse_connect', { streamId, url, token: options.accessToken, lastEventId: options.lastEventId ?? null });
    } finally {
      signal.removeEventListener('abort', onAbort);
    }
  } catch (failure) {
    if (!signal.aborted) fail(new Error(failureText(failure)));
  } finally {
    for (const unlisten of unlisteners) unlisten();
  }
}
