// The workspace's meeting minutes (GET /usage).
import { useQuery } from '@tanstack/react-query';
import { apiFetch } from '../../api/apiFetch';
import { withQuery } from '../../api/paths';
import { useAuth } from '../../auth/AuthContext';
import { usageValues, type FeatureUsage, type UsageValues } from './usage';

export function useFeatureUsage(orgId: string | null | undefined) {
  const { accessToken } = useAuth();
  const org = orgId ?? '';
  const query = useQuery<FeatureUsage>({
    queryKey: ['feature-usage', org],
    queryFn: async () => {
      const res = await apiFetch(withQuery('/usage', { organizationId: org }), accessToken ?? '');
      return (await res.json()) as FeatureUsage;
    },
    enabled: !!accessToken && !!org,
    staleTime: 300_000,
    refetchOnWindowFocus: false,
  });
  // A failed query shows no credits: its data is undefined, or the last good reply.
  const values: UsageValues = usageValues(query.isError ? undefined : query.data);
  return { ...query, ...values };
}
