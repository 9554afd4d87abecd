// The coaching given so far in a meeting, from the service's history.
import { useQuery } from '@tanstack/react-query';
import { useMemo } from 'react';
import { apiFetch } from '../api';
import { apiPath, withQuery } from '../api';
import { historyTurns } from './coachingState';
import type { CoachingTurn } from './types';

export interface CoachingHistoryOptions {
  calendarEventId: string;
  accessToken: string | null;
  orgId: string | null;
  enabled?: boolean;
}

export interface CoachingHistory {
  historyTurns: CoachingTurn[];
  refetch: () => void;
  isLoading: boolean;
}

export function coachingHistoryKey(calendarEventId: string, orgId: string | null) {
  return ['live-session', 'coaching-history', calendarEventId, orgId] as const;
}

export function useCoachingHistory({ calendarEventId, accessToken, orgId, enabled = true }: CoachingHistoryOptions): CoachingHistory {
  const query = useQuery({
    queryKey: coachingHistoryKey(calendarEventId, orgId),
    queryFn: async () => {
      const res = await apiFetch(withQuery(apiPath`/live-session/${calendarEventId}/coaching/history`, { organizationId: orgId }), accessToken ?? '');
      return (await res.json()) as unknown;
    },
    enabled: enabled && !!calendarEventId && !!accessToken && !!orgId,
    staleTime: Infinity,
    refetchOnWindowFocus: false,
    refetchOnMount: false,
  });
  const turns = useMemo(() => historyTurns(query.data), [query.data]);
  const { refetch } = query;
  return { historyTurns: turns, refetch: () => void refetch(), isLoading: query.isLoading };
}
