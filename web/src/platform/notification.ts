// Whether the page may show notifications (granted to the main window only). On Linux the
// permission is granted while a desktop notification service is on the session bus.
import { invoke } from './bridge';

export type NotificationPermission = 'granted' | 'denied' | 'default';

export function isPermissionGranted(): Promise<boolean> {
  return invoke<boolean>('plugin:notification|is_permission_granted');
}

/** Asks for the permission; answers the resulting state. */
export function requestPermission(): Promise<NotificationPermission> {
  return invoke<NotificationPermission>('plugin:notification|request_permission');
}
