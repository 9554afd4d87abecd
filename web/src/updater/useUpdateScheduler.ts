// When the page looks for updates: at once, every three hours, after a failed check (three
// retries at most), and when the window comes back online.
import { useEffect } from 'react';
import { updaterStore } from './updaterStore';

export const CHECK_INTERVAL_MS = 10_800_000;
export const RETRY_DELAYS_MS = [30_000, 120_000, 600_000] as const;

export function useUpdateScheduler(liveSessionActive: boolean): void {
  useEffect(() => {
    updaterStore.getState().setLiveSessionActive(liveSessionActive);
  }, [liveSessionActive]);

  useEffect(() => {
    const check = () => void updaterStore.getState().check(false);
    check();
    const periodic = setInterval(check, CHECK_INTERVAL_MS);

    // Failed checks in a row. Each retry passes through "checking", so only a check that ends
    // some other way than "failed" starts the count again.
    let failedInARow = 0;
    let retryTimer: ReturnType<typeof setTimeout> | null = null;
    const cancelRetry = () => {
      if (retryTimer !== null) clearTimeout(retryTimer);
      retryTimer = null;
    };
    const unsubscribe = updaterStore.subscribe((state, prev) => {
      if (state.phase === prev.phase) return;
      if (state.phase !== 'failed') {
        cancelRetry();
        if (state.phase !== 'checking') failedInARow = 0;
        return;
      }
      // Failed downloads and installs (an offer is held) wait for "Try again".
      if (state.update || retryTimer !== null || failedInARow >= RETRY_DELAYS_MS.length) return;
      retryTimer = setTimeout(() => {
        retryTimer = null;
        check();
      }, RETRY_DELAYS_MS[failedInARow]);
      failedInARow += 1;
    });

    const onOnline = () => {
      cancelRetry();
      failedInARow = 0;
      check();
    };
    window.addEventListener('online', onOnline);
    return () => {
      clearInterval(periodic);
      cancelRetry();
      unsubscribe();
      window.removeEventListener('online', onOnline);
    };
  }, []);
}
