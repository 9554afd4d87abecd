import type { ReactNode } from 'react';
import { useAnalyticsIdentity, useSseErrorReporter } from './analyticsIdentity';
import { useTrackOnce } from '../api/usage';
import { AuthContext } from '../auth/AuthContext';
import { useAuthProvider } from '../auth/useAuthProvider';
import { isMainWindow } from './isMainWindow';

/** Runs this window's sign-in state machine and provides its state. */
export function AuthProvider({ children }: { children: ReactNode }) {
  const auth = useAuthProvider();
  useAnalyticsIdentity();
  useSseErrorReporter();
  useTrackOnce('desktop_app_opened', undefined, auth.isLoggedIn && isMainWindow());
  return <AuthContext.Provider value={auth}>{children}</AuthContext.Provider>;
}
