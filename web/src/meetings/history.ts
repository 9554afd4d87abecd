// The meetings page's service data: history, active meeting, credits and deletion.
import { useEffect } from 'react';
import { useMutation, useQuery, useQueryClient } from '@tanstack/react-query';
import { apiFetch } from '../api';
import { withQuery } from '../api';
import { authStore } from '../auth';
import { activeSessionStore, LIVE_SESSION_FALLBACK_TITLE } from './activeSessionStore';
import { activeSessionKey, fetchActiveSession } from './queries';
import { readCreditsReply, readDeleteReply, readHistoryReply, type LiveSessionCredits, type SessionHistoryItem } from './types';

export const historyKey = (orgId: string) => ['live-session', 'history', orgId] as const;

export function useMeetingHistory(accessToken: string | null | undefined) {
  const orgId = authStore((s) => s.orgId) ?? '';
  const bootstrapped = authStore((s) => s.bootstrapped);
  const token = accessToken ?? '';
  const enabled = bootstrapped && !!token && !!orgId;

  const history = useQuery<SessionHistoryItem[]>({
    queryKey: historyKey(orgId),
    queryFn: async () => {
      const res = await apiFetch(withQuery('/live-session/history', { organizationId: orgId }), token);
      return readHistoryReply(await res.json());
    },
    enabled,
    staleTime: 30_000,
    refetchInterval: 15_000,
  });

  const active = useQuery({
    queryKey: activeSessionKey(orgId),
    queryFn: () => fetchActiveSession(token, orgId),
    enabled,
    refetchInterval: 10_000,
  });

  const current = active.data?.active;
  useEffect(() => {
    if (current?.calendarEventId) {
      activeSessionStore.getState().setActiveSession(current.calendarEventId, current.meetingTitle ?? LIVE_SESSION_FALLBACK_TITLE);
    }
  }, [current?.calendarEventId, current?.meetingTitle]);

  return {
    sessions: history.data ?? [],
    isLoading: history.isLoading,
    error: history.error,
    hasLoaded: history.isSuccess,
  };
}

export function useLiveSessionCredits(accessToken: string | null | undefined, orgId: string | null | undefined) {
  const token = accessToken ?? '';
  const org = orgId ?? '';
  return useQuery<LiveSessionCredits>({
    queryKey: ['live-session-credits', org],
    queryFn: async () => {
      const res = await apiFetch(withQuery('/live-session/credits', { organizationId: org }), token);
      return readCreditsReply(await res.json());
    },
    enabled: !!token && !!org,
    staleTime: 60_000,
  });
}

export function useDeleteSessions(accessToken: string | null | undefined, orgId: string | null | undefined) {
  const queryClient = useQueryClient();
  const org = orgId ?? '';
  return useMutation({
    mutationFn: async (botIds: string[]) => {
      if (!accessToken) throw new Error('Not authenticated');
      const res = await apiFetch('/live-session/history/delete', accessToken, {
        method: 'POST',
        body: JSON.stringify({ organizationId: org, botIds }),
      });
      return readDeleteReply(await res.json());
    },
    onSettled: () => queryClient.invalidateQueries({ queryKey: historyKey(org) }),
  });
}
