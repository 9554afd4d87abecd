// The meeting last seen active, for the live session page's title. Lives as long as the page.
import { create } from 'zustand';

export interface ActiveSessionStoreState {
  activeCalendarEventId: string | null;
  sessionTitle: string | null;
  setActiveSession: (calendarEventId: string | null, title: string | null) => void;
}

export const activeSessionStore = create<ActiveSessionStoreState>()((set) => ({
  activeCalendarEventId: null,
  sessionTitle: null,
  setActiveSession: (calendarEventId, title) => set({ activeCalendarEventId: calendarEventId, sessionTitle: title }),
}));

/** Fixed English title of an active meeting without one. */
export const LIVE_SESSION_FALLBACK_TITLE = 'Live session';
