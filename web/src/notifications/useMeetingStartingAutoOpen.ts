// Opens the widget as soon as a meeting starts, when the user asked for it in the preferences.
import { useEffect, useRef } from 'react';
import { autoOpenWidgetStore } from '../app/preferences/stores';
import { openMeetingWidget } from './openMeetingWidget';
import { subscribe } from './subscribe';

export function useMeetingStartingAutoOpen(): void {
  const enabled = autoOpenWidgetStore((s) => s.enabled);
  const load = autoOpenWidgetStore((s) => s.load);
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
        openMeetingWidget(id).catch((e) => console.warn('[notify] auto-open widget failed:', e));
      }),
    [],
  );
}
