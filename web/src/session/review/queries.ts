// Data of a finished meeting: the polled session review, the polled recording status, the
// recording's playable address and its download.
import { useCallback } from 'react';
import { useQuery } from '@tanstack/react-query';
import { apiFetch, apiPath, fetchWithRefresh, withQuery, type OnUnauthorized } from '../../api';
import { openUrl } from '../../platform/opener';
import { mapRecordingStatus, mapSessionReview, readRecordingUrl } from './mapSessionReview';
import type { RecordingStatus, RecordingUrl, SessionReview } from './types';

export const REVIEW_POLL_MS = 15_000;
/** Results (successes and failures together) after which the review is no longer polled. */
export const REVIEW_MAX_RESULTS = 40;
export const RECORDING_POLL_MS = 15_000;
const FRESH_MS = 30_000;
const STREAM_URL_MS = 45 * 60_000;

/** When to fetch the session review again after a result, or false to stop. */
export function sessionReviewPollDelay(results: number, data: SessionReview | undefined): number | false {
  if (results >= REVIEW_MAX_RESULTS) return false;
  if (!data) return REVIEW_POLL_MS;
  const final = !!data.analysis && 'status' in data.analysis && (data.summary.status === 'completed' || data.summary.status === 'failed');
  return final ? false : REVIEW_POLL_MS;
}

export const recordingPollDelay = (data: RecordingStatus | undefined): number | false =>
  data?.verdict === 'processing' ? RECORDING_POLL_MS : false;

export function sessionReviewUrl(baseUrl: string, calendarEventId: string, organizationId: string): string {
  return baseUrl + withQuery(apiPath`/live-session/${calendarEventId}/session-review`, { organizationId });
}

export async function fetchSessionReview(
  baseUrl: string,
  calendarEventId: string,
  organizationId: string,
  accessToken: string,
  onUnauthorized?: OnUnauthorized,
): Promise<SessionReview> {
  const url = sessionReviewUrl(baseUrl, calendarEventId, organizationId);
  const res = await fetchWithRefresh((token) => fetch(url, { headers: { Authorization: `Bearer ${token}` } }), accessToken, onUnauthorized);
  if (res.status < 200 || res.status > 299) throw new Error(`session-review failed: ${res.status}`);
  const text = await res.text();
  let body: unknown;
  try {
    body = JSON.parse(text);
  } catch (cause) {
    throw new Error(`session-review returned non-JSON from ${url}`, { cause });
  }
  return mapSessionReview(body);
}

export interface SessionReviewOptions {
  calendarEventId: string;
  organizationId: string;
  accessToken: string;
  baseUrl: string;
  enabled?: boolean;
  onUnauthorized?: OnUnauthorized;
}

const resultCount = (q: { state: { dataUpdateCount: number; errorUpdateCount: number } }) => q.state.dataUpdateCount + q.state.errorUpdateCount;

export function useSessionReview({ calendarEventId, organizationId, accessToken, baseUrl, enabled = true, onUnauthorized }: SessionReviewOptions) {
  return useQuery({
    queryKey: ['live-session', 'session-review', calendarEventId, organizationId],
    queryFn: () => fetchSessionReview(baseUrl, calendarEventId, organizationId, accessToken, onUnauthorized),
    enabled: enabled && !!calendarEventId && !!organizationId && !!accessToken,
    staleTime: FRESH_MS,
    retry: 1,
    refetchInterval: (query) => sessionReviewPollDelay(resultCount(query), query.state.data),
  });
}

export interface RecordingOptions {
  calendarEventId: string;
  accessToken: string;
  orgId: string;
  enabled?: boolean;
}

/** A recording path of the meeting, with the organisation as its query. */
export function recordingPath(calendarEventId: string, orgId: string, tail = ''): string {
  return withQuery(apiPath`/live-session/${calendarEventId}/recording` + tail, { organizationId: orgId });
}

export function useRecording({ calendarEventId, accessToken, orgId, enabled = true }: RecordingOptions) {
  return useQuery({
    queryKey: ['live-session', 'recording', calendarEventId, orgId],
    queryFn: async () => mapRecordingStatus(await (await apiFetch(recordingPath(calendarEventId, orgId), accessToken)).json()),
    enabled: enabled && !!calendarEventId && !!accessToken && !!orgId,
    staleTime: FRESH_MS,
    refetchInterval: (query) => recordingPollDelay(query.state.data),
  });
}

export function useRecordingStreamUrl({ calendarEventId, accessToken, orgId, enabled = true }: RecordingOptions) {
  return useQuery<RecordingUrl>({
    queryKey: ['live-session', 'recording', 'stream-url', calendarEventId, orgId],
    queryFn: async () => readRecordingUrl(await (await apiFetch(recordingPath(calendarEventId, orgId, '/stream-url'), accessToken)).json()),
    enabled: enabled && !!calendarEventId && !!accessToken && !!orgId,
    staleTime: STREAM_URL_MS,
    gcTime: STREAM_URL_MS,
    refetchOnWindowFocus: false,
    retry: false,
  });
}

export async function downloadRecording(calendarEventId: string, accessToken: string, orgId: string): Promise<void> {
  if (!accessToken) throw new Error('Not signed in');
  const res = await apiFetch(recordingPath(calendarEventId, orgId, '/download-url'), accessToken);
  const { url } = readRecordingUrl(await res.json());
  await openUrl(url);
}

export function useRecordingDownload({ calendarEventId, accessToken, orgId }: Omit<RecordingOptions, 'enabled'>) {
  return useCallback(() => downloadRecording(calendarEventId, accessToken, orgId), [calendarEventId, accessToken, orgId]);
}
