// Opens the floating widget on a meeting for the notification bridge. Until the widget
// launcher is on main this opens the window at its default size, as the meetings page does.
import { invoke } from '../platform/bridge';

export function openMeetingWidget(calendarEventId: string): Promise<void> {
  return invoke<void>('open_widget_window', { calendarEventId });
}
