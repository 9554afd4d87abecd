// Shared queries of the meeting screens: the active meeting and a meeting's context.
import { useQuery } from '@tanstack/react-query';
import { apiFetch } from '../api';
import { apiPath, withQuery } from '../api';
import { readActiveSessionReply, readSessionContext, type ActiveSessionReply, type SessionContext } from './types';

export const ACTIVE_SESSION_POLL_MS = 15_000;

export const activeSessionKey = (orgId: string) => ['active-session', orgId] as const;

export async function fetchActiveSession(accessToken: string, orgId: string): Promise<ActiveSessionReply> {
  const res = await apiFetch(withQuery('/live-session/active', { organizationId: orgId }), accessToken);
  return readActiveSessionReply(await res.json());
}

/** Which meeting the bot coaches now; polled. The reply's `active` is null when none. */
export function useActiveSession(accessToken: string | null | undefined, orgId: string | null | undefined, enabled = true, refetchInterval = ACTIVE_SESSION_POLL_MS) {
  const token = accessToken ?? '';
  const org = orgId ?? '';
  return useQuery({
    queryKey: activeSessionKey(org),
    queryFn: () => fetchActiveSession(token, org),
    enabled: enabled && !!token && !!org,
    refetchInterval,
  });
}

export function useSessionContext(
  calendarEventId: string | null | undefined,
  accessToken: string | null | undefined,
  orgId: string | null | undefined,
  enabled = true,
) {
  const id = calendarEventId ?? '';
  const token = accessToken ?? '';
  const org = orgId ?? '';
  return useQuery<SessionContext>({
    queryKey: ['live-session', 'context', id, org],
    queryFn: async () => {
      const res = await apiFetch(withQuery(apiPath`/live-session/${id}/session-context`, { organizationId: org }), token);
      return readSessionContext(await res.json());
    },
    enabled: enabled && !!id && !!token && !!org,
    staleTime: 60_000,
  });
}
