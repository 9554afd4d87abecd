// The native layer's request to open a meeting's live page ("navigate-to-live").
import { useEffect } from 'react';
import type { NavigateFunction } from 'react-router';
import { listen } from '../../platform/events';
import { currentWindow } from '../../platform/window';

export const NAVIGATE_TO_LIVE_EVENT = 'navigate-to-live';

export function useNavigateToLive(navigate: NavigateFunction): void {
  useEffect(() => {
    let unlisten: (() => void) | null = null;
    let ended = false;
    listen<{ calendarEventId?: unknown }>(NAVIGATE_TO_LIVE_EVENT, async ({ payload }) => {
      const id = payload && typeof payload.calendarEventId === 'string' ? payload.calendarEventId : '';
      if (!id) return;
      try {
        await currentWindow.unminimize();
        await currentWindow.setFocus();
      } catch (e) {
        // The main window's page is usually not granted these; the command reveals it natively.
        console.warn('Could not unminimize/focus window:', e);
      }
      navigate(`/live/${id}`);
    }).then(
      (fn) => {
        if (ended) fn();
        else unlisten = fn;
      },
      () => undefined,
    );
    return () => {
      ended = true;
      unlisten?.();
    };
  }, [navigate]);
}
