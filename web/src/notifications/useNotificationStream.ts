// Runs the native notification stream while the page has an access token, and reports a
// failing stream to the exception capture once per outage.
import { useEffect } from 'react';
import { API_ORIGIN } from '../api';
import { reportException, reportOnce, resetReportOnce } from '../analytics';
import { invoke } from '../platform/bridge';
import { subscribe } from './subscribe';

export const STREAM_OUTAGE_KEY = 'notification-stream';

interface StreamError {
  kind?: unknown;
  detail?: unknown;
}

export function useNotificationStream(accessToken: string | null | undefined): void {
  const token = accessToken || null; // an empty token counts as none

  useEffect(() => {
    if (!token || !API_ORIGIN) return;
    // A new token supersedes the running stream natively; no stop in between.
    invoke('start_notification_stream', { baseUrl: API_ORIGIN, token }).catch((e) => {
      console.warn('[notify] start_notification_stream failed:', e);
    });
  }, [token]);

  useEffect(() => {
    const stopError = subscribe<StreamError | null>('notification:stream:error', (payload) => {
      const kind = String(payload?.kind ?? '');
      const detail = String(payload?.detail ?? '');
      reportOnce(STREAM_OUTAGE_KEY, () =>
        reportException(new Error(`notification stream ${kind}: ${detail}`), { source: STREAM_OUTAGE_KEY, kind }),
      );
    });
    const stopOpen = subscribe('notification:stream:open', () => resetReportOnce(STREAM_OUTAGE_KEY));
    return () => {
      stopError();
      stopOpen();
    };
  }, []);

  useEffect(() => {
    if (token) return;
    invoke('stop_notification_stream').catch(() => undefined);
  }, [token]);
}
