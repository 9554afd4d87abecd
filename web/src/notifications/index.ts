export { NotificationBridge } from './NotificationBridge';
export { useNotificationStream } from './useNotificationStream';
export { useNotificationIntents } from './useNotificationIntents';
export { useMeetingStartingAutoOpen } from './useMeetingStartingAutoOpen';
