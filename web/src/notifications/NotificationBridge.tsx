// The page side of the meeting notifications, mounted by the protected layout of "main".
import { useNavigate } from 'react-router';
import { useAuth } from '../auth/AuthContext';
import { useMeetingStartingAutoOpen } from './useMeetingStartingAutoOpen';
import { useNotificationIntents } from './useNotificationIntents';
import { useNotificationStream } from './useNotificationStream';

export function NotificationBridge() {
  const { accessToken } = useAuth();
  const navigate = useNavigate();
  useNotificationStream(accessToken);
  useNotificationIntents(navigate);
  useMeetingStartingAutoOpen();
  return null;
}
