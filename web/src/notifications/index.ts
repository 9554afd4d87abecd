// The page side of the meeting notifications: the native stream's start and stop, the queued
// notification clicks, and the widget opened when a meeting starts.
export { useNotificationStream } from './useNotificationStream';
export { useNotificationIntents, type NotificationIntent } from './useNotificationIntents';
export { useMeetingStartingAutoOpen } from './useMeetingStartingAutoOpen';
