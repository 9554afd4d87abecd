// The two sharing requests. They bypass apiFetch: bearer token only, one repeat after a 401.
import { useMutation, useQuery } from '@tanstack/react-query';
import { apiPath, fetchWithRefresh, withQuery, type OnUnauthorized } from '../../../api';
import { readShareOptions, readShareResult, type ShareOptions, type ShareResult } from './model';

export interface ShareConfig {
  calendarEventId: string;
  organizationId: string;
  accessToken: string;
  baseUrl: string;
  onUnauthorized?: OnUnauthorized;
}

export interface ShareInput {
  sectionKeys: string[];
  teammateUserIds: string[];
  externalEmails: string[];
  note: string;
}

export class ShareRequestError extends Error {
  override name = 'ShareRequestError';
  constructor(
    readonly status: number,
    what: 'share-options' | 'share',
  ) {
    super(`${what} failed: ${status}`);
  }
}

export function isShareRequestError(value: unknown): value is { name: 'ShareRequestError'; status: number } {
  return typeof value === 'object' && value !== null && (value as { name?: unknown }).name === 'ShareRequestError' && typeof (value as { status?: unknown }).status === 'number';
}

const base = (c: ShareConfig) => c.baseUrl + apiPath`/live-session/${c.calendarEventId}/summary`;

export async function fetchShareOptions(c: ShareConfig): Promise<ShareOptions> {
  const url = withQuery(`${base(c)}/share-options`, { organizationId: c.organizationId });
  const res = await fetchWithRefresh((token) => fetch(url, { headers: { Authorization: `Bearer ${token}` } }), c.accessToken ?? '', c.onUnauthorized);
  if (!res.ok) throw new ShareRequestError(res.status, 'share-options');
  return readShareOptions(await res.json());
}

export async function sendShare(c: ShareConfig, input: ShareInput): Promise<ShareResult> {
  const note = input.note.trim();
  const body = JSON.stringify({
    organizationId: c.organizationId,
    sectionKeys: input.sectionKeys,
    teammateUserIds: input.teammateUserIds,
    externalEmails: input.externalEmails,
    ...(note ? { note } : {}),
  });
  const res = await fetchWithRefresh(
    (token) => fetch(`${base(c)}/share`, { method: 'POST', headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${token}` }, body }),
    c.accessToken,
    c.onUnauthorized,
  );
  if (!res.ok) throw new ShareRequestError(res.status, 'share');
  return readShareResult(await res.json());
}

export function useShareOptions(config: ShareConfig, opened: boolean) {
  return useQuery({
    queryKey: ['live-session', 'share-options', config.calendarEventId, config.organizationId],
    queryFn: () => fetchShareOptions(config),
    enabled: opened && !!config.calendarEventId && !!config.organizationId && !!config.accessToken,
    staleTime: 30_000,
    retry: 1,
  });
}

export function useShareSummary(config: ShareConfig) {
  return useMutation({ mutationFn: (input: ShareInput) => sendShare(config, input) });
}
