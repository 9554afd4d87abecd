// The live coaching of one meeting: turns, pending anchors, the tip being written, buyers.
import { API_ORIGIN } from '../api';
import { refreshAccessToken } from '../auth';
import { relayEventStream } from './relayEventStream';
import { useCoachingState, type LiveCoaching } from './useCoachingState';
import { useCoachingStream } from './useCoachingStream';

export interface LiveCoachingOptions {
  calendarEventId: string;
  accessToken: string | null;
  orgId: string | null;
  onReconnect?: () => void;
  onSessionEnded?: () => void;
}

export function useLiveCoaching(options: LiveCoachingOptions): LiveCoaching {
  const { coaching, handlers } = useCoachingState();
  useCoachingStream(
    {
      calendarEventId: options.calendarEventId,
      organizationId: options.orgId ?? '',
      baseUrl: API_ORIGIN,
      accessToken: options.accessToken,
      onUnauthorized: refreshAccessToken,
      fetchFn: relayEventStream,
    },
    { ...handlers, onReconnect: options.onReconnect, onSessionEnded: options.onSessionEnded },
  );
  return coaching;
}
