// Acts on the notification clicks the native layer queued: at mount and whenever it says that
// one is waiting. A starting meeting opens the widget; a finished one its analysis.
import { useEffect } from 'react';
import type { NavigateFunction } from 'react-router';
import { apiPath, withQuery } from '../api';
import { invoke } from '../platform/bridge';
import { openWidgetWindow } from '../widget';
import { subscribe } from './subscribe';

export interface NotificationIntent {
  notificationId: string;
  action: 'open-widget' | 'open-analysis';
  calendarEventId: string;
  clickedAtMs: number;
}

/** The analysis tab of a meeting's live page; the id stays one path segment. */
export function analysisPath(calendarEventId: string): string {
  return withQuery(apiPath`/live/${calendarEventId}`, { tab: 'analysis' });
}

export async function drainNotificationIntents(navigate: NavigateFunction): Promise<void> {
  let intents: NotificationIntent[];
  try {
    intents = await invoke<NotificationIntent[]>('drain_notification_intents');
  } catch (e) {
    console.warn('[notify] drain_notification_intents failed:', e);
    return;
  }
  for (const intent of Array.isArray(intents) ? intents : []) {
    console.log('[notify] acting on intent:', intent.notificationId, intent.action);
    if (intent.action === 'open-widget') {
      try {
        await openWidgetWindow(intent.calendarEventId);
      } catch (e) {
        console.warn('[notify] open_widget_window failed:', e);
      }
    } else {
      try {
        navigate(analysisPath(intent.calendarEventId));
      } catch (e) {
        console.warn('[notify] not a meeting id:', e);
      }
    }
  }
}

export function useNotificationIntents(navigate: NavigateFunction): void {
  useEffect(() => {
    void drainNotificationIntents(navigate);
    return subscribe(
      'notification:intent-available',
      () => void drainNotificationIntents(navigate),
      (e) => console.warn('[notify] intent listener failed:', e),
    );
  }, [navigate]);
}
