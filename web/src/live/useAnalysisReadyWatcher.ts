// Keeps the active meeting's coaching stream open until its call analysis is announced.
import { useEffect, useMemo, useState } from 'react';
import { API_ORIGIN } from '../api';
import { analysisReady, initialAnalysisWatch, watchActive } from './analysisWatch';
import { relayEventStream } from './relayEventStream';
import { useCoachingStream, type CoachingStreamHandlers } from './useCoachingStream';

export function useAnalysisReadyWatcher(
  activeCalendarEventId: string | null | undefined,
  accessToken: string | null,
  orgId: string | null,
): void {
  const [watch, setWatch] = useState(initialAnalysisWatch);

  useEffect(() => {
    setWatch((s) => watchActive(s, activeCalendarEventId));
  }, [activeCalendarEventId, watch]);

  const handlers = useMemo<CoachingStreamHandlers>(
    () => ({
      onPending: () => {},
      onTurn: () => {},
      onInterrupted: () => {},
      onAnalysisReady: (payload) => setWatch((s) => analysisReady(s, payload)),
    }),
    [],
  );

  useCoachingStream(
    {
      calendarEventId: watch.watched ?? '',
      organizationId: orgId ?? '',
      baseUrl: API_ORIGIN,
      accessToken,
      enabled: !!watch.watched && !!accessToken && !!orgId,
      fetchFn: relayEventStream,
    },
    handlers,
  );
}
