// Runs the connection loop of one meeting stream while its conditions hold.
import { useEffect, useRef } from 'react';
import { fetchEventStream } from './fetchEventStream';
import { startStreamLoop, streamUrl, type StreamKind, type StreamLoopOptions } from './streamLoop';
import type { StreamHookOptions } from './types';

type LoopCallbacks = Pick<StreamLoopOptions, 'onMessage' | 'onReconnect' | 'getLastSeq' | 'setStatus'>;

export function useStreamLoop(kind: StreamKind, options: StreamHookOptions, callbacks: LoopCallbacks): void {
  const { calendarEventId, organizationId, baseUrl, accessToken } = options;
  const enabled = options.enabled ?? true;
  const latest = useRef({ options, callbacks });
  const token = useRef(accessToken);

  useEffect(() => {
    latest.current = { options, callbacks };
  });
  // A refreshed token stays the current one until the caller hands over another value.
  useEffect(() => {
    token.current = accessToken;
  }, [accessToken]);

  const hasToken = !!accessToken;
  useEffect(() => {
    if (!enabled || !hasToken || !calendarEventId || !organizationId) return;
    let url: string;
    try {
      url = streamUrl(baseUrl, calendarEventId, kind, organizationId);
    } catch (invalid) {
      // An id that cannot address a meeting opens no stream.
      console.warn(`[sse:${kind}] not connecting:`, invalid instanceof Error ? invalid.message : invalid);
      latest.current.callbacks.setStatus?.('error');
      return;
    }
    return startStreamLoop({
      kind,
      url,
      calendarEventId,
      getToken: () => token.current,
      setToken: (t) => {
        token.current = t;
      },
      getTransport: () => latest.current.options.fetchFn ?? fetchEventStream,
      getOnUnauthorized: () => latest.current.options.onUnauthorized,
      onMessage: (m) => latest.current.callbacks.onMessage(m),
      onReconnect: () => latest.current.callbacks.onReconnect?.(),
      getLastSeq: () => latest.current.callbacks.getLastSeq?.() ?? 0,
      setStatus: (s) => latest.current.callbacks.setStatus?.(s),
    });
  }, [kind, hasToken, calendarEventId, organizationId, baseUrl, enabled]);
}
