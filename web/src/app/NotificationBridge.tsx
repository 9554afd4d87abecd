// The page side of the meeting notifications, mounted by the protected layout of "main".
import { useNavigate } from 'react-router';
import { useAuth } from '../auth';
import { useMeetingStartingAutoOpen, useNotificationIntents, useNotificationStream } from '../notifications';
import { autoOpenWidgetStore } from './preferences/stores';

export function NotificationBridge() {
  const { accessToken } = useAuth();
  const navigate = useNavigate();
  const autoOpen = autoOpenWidgetStore((s) => s.enabled);
  const loadAutoOpen = autoOpenWidgetStore((s) => s.load);
  useNotificationStream(accessToken);
  useNotificationIntents(navigate);
  useMeetingStartingAutoOpen(autoOpen, loadAutoOpen);
  return null;
}
