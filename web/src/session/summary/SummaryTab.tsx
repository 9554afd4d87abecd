// The page's "summary" tab: the session review's summary, with sharing.
import { useMemo } from 'react';
import { API_ORIGIN } from '../../api';
import { refreshAccessToken } from '../../auth';
import { useSessionReview } from '../review/queries';
import type { CallSummary } from '../review/types';
import { SummaryView } from './SummaryView';

const PENDING: CallSummary = { recap: null, intelligence: null, status: 'pending' };
const NONE: CallSummary = { recap: null, intelligence: null, status: null };

export default function SummaryTab({ calendarEventId, accessToken, orgId }: { calendarEventId: string; accessToken: string; orgId: string }) {
  const review = useSessionReview({ calendarEventId, organizationId: orgId, accessToken, baseUrl: API_ORIGIN, onUnauthorized: refreshAccessToken });
  const share = useMemo(
    () => ({ calendarEventId, organizationId: orgId, accessToken, baseUrl: API_ORIGIN, onUnauthorized: refreshAccessToken }),
    [calendarEventId, orgId, accessToken],
  );
  let data: CallSummary;
  if (review.data) data = review.data.summary;
  else data = review.isPending && review.fetchStatus !== 'idle' ? PENDING : NONE;
  return <SummaryView data={data} share={share} />;
}
