// The live transcript of one meeting, over the relay.
import { API_ORIGIN } from '../api';
import { refreshAccessToken } from '../auth';
import { relayEventStream } from './relayEventStream';
import { useTranscriptStream, type TranscriptStream } from './useTranscriptStream';

export interface LiveTranscriptOptions {
  calendarEventId: string;
  accessToken: string | null;
  orgId: string | null;
}

export function useLiveTranscript(options: LiveTranscriptOptions): TranscriptStream {
  return useTranscriptStream({
    calendarEventId: options.calendarEventId,
    organizationId: options.orgId ?? '',
    baseUrl: API_ORIGIN,
    accessToken: options.accessToken,
    onUnauthorized: refreshAccessToken,
    fetchFn: relayEventStream,
    enabled: true,
  });
}
