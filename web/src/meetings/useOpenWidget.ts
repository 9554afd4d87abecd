// Opening a meeting in the floating widget. Stand-in until the widget launcher lands:
// the same two members, opening the window at its default size.
import { useCallback, useState } from 'react';
import { invoke } from '../platform/bridge';

export function useOpenWidget() {
  const [openingId, setOpeningId] = useState<string | null>(null);
  const openWidget = useCallback(async (calendarEventId: string) => {
    setOpeningId(calendarEventId);
    try {
      await invoke('open_widget_window', { calendarEventId });
    } catch (e) {
      console.warn('[widget] could not open:', e);
    } finally {
      setOpeningId((id) => (id === calendarEventId ? null : id));
    }
  }, []);
  return { openingId, openWidget };
}
