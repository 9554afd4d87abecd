// Filter, search and sort state of the meetings page, and the dismissed-alert flag.
import { useCallback, useState } from 'react';
import { initialFilters, nextSort, type DateFilter, type MeetingFilters } from './rows';

export function useMeetingFilters() {
  const [filters, setFilters] = useState<MeetingFilters>(initialFilters);
  return {
    filters,
    setStatus: useCallback((status: string) => setFilters((f) => ({ ...f, status })), []),
    setDate: useCallback((date: DateFilter) => setFilters((f) => ({ ...f, date })), []),
    setSearch: useCallback((search: string) => setFilters((f) => ({ ...f, search })), []),
    sortBy: useCallback((column: string) => setFilters((f) => ({ ...f, ...nextSort(f, column) })), []),
  };
}

export const dismissKey = (orgId: string) => `coachingBlockedAlert:${orgId}`;

/** Read once at mount; a dismissal is written under the organisation current at the click. */
export function useDismissFlag(orgId: string | null | undefined) {
  const [dismissed, setDismissed] = useState(() => {
    try {
      return sessionStorage.getItem(dismissKey(orgId ?? '')) === '1';
    } catch {
      return false;
    }
  });
  const dismiss = useCallback(() => {
    try {
      sessionStorage.setItem(dismissKey(orgId ?? ''), '1');
    } catch {
      // Storage refused: the alert stays hidden until the page mounts again.
    }
    setDismissed(true);
  }, [orgId]);
  return { dismissed, dismiss };
}
