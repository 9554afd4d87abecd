// Opens the widget as soon as a meeting starts, when the user asked for it in the preferences:
// `enabled` and `load` are the preference's (the latest `enabled` decides).
import { useEffect, useRef } from 'react';
import { openWidgetWindow } from '../widget';
import { subscribe } from './subscribe';

export function useMeetingStartingAutoOpen(enabled: boolean, load: () => Promise<void>): void {
  const latest = useRef(enabled);
  latest.current = enabled;

  useEffect(() => {
    void load();
  }, [load]);

  useEffect(
    () =>
      subscribe<{ calendarEventId?: unknown } | null>('notification:meeting-starting', (payload) => {
        if (!latest.current) return;
        const id = payload?.calendarEventId;
        if (typeof id !== 'string' || !id) return;
        openWidgetWindow(id).catch((e) => console.warn('[notify] auto-open widget failed:', e));
      }),
    [],
  );
}
