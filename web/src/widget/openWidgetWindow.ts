// Opening a meeting in the widget window at the remembered size.
import { useCallback, useEffect, useRef, useState } from 'react';
import { invoke } from '../platform/bridge';
import { listen } from '../platform/events';
import { OPENING_TIMEOUT_MS, readExpandedSize } from './sizeMemory';

export const WIDGET_READY_EVENT = 'widget:ready';
export const WIDGET_NAVIGATE_EVENT = 'widget:navigate';

/** Creates the widget window for the meeting, or sends the open one to it. Rejects with the command's error. */
export async function openWidgetWindow(calendarEventId: string): Promise<void> {
  const { width, height } = readExpandedSize();
  await invoke('open_widget_window', { calendarEventId, width, height });
}

/** A short opening state for the meeting being opened, ended by the widget's first frame. */
export function useOpenWidget() {
  const [openingId, setOpeningId] = useState<string | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);

  const clearOpening = useCallback(() => {
    if (timer.current !== null) clearTimeout(timer.current);
    timer.current = null;
    setOpeningId(null);
  }, []);

  useEffect(() => {
    let unlisten: (() => void) | null = null;
    let mounted = true;
    listen(WIDGET_READY_EVENT, () => clearOpening())
      .then((off) => {
        if (mounted) unlisten = off;
        else off();
      })
      .catch(() => {});
    return () => {
      mounted = false;
      unlisten?.();
      if (timer.current !== null) clearTimeout(timer.current);
      timer.current = null;
    };
  }, [clearOpening]);

  const openWidget = useCallback(
    async (calendarEventId: string) => {
      setOpeningId(calendarEventId);
      try {
        await openWidgetWindow(calendarEventId);
      } catch {
        // The opening state is the only feedback.
        clearOpening();
        return;
      }
      if (timer.current !== null) clearTimeout(timer.current);
      timer.current = setTimeout(clearOpening, OPENING_TIMEOUT_MS);
    },
    [clearOpening],
  );

  return { openingId, openWidget };
}
