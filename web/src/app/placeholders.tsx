// Temporary stand-ins for screens that have not landed yet; each route swaps in its real
// screen when it lands, and this file goes away with the last of them.
import type { ReactNode } from 'react';
import { Outlet, useNavigate } from 'react-router';
import { useAuth } from '../auth/AuthContext';
import { useBootstrap } from '../auth/useBootstrap';
import { useScopedTranslation } from '../i18n';

export function ShellLayout() {
  const navigate = useNavigate();
  const { signOut } = useAuth();
  const t = useScopedTranslation('user');
  useBootstrap();
  return (
    <div data-placeholder="shell">
      <button type="button" data-testid="sign-out" onClick={() => void signOut().finally(() => navigate('/auth'))}>
        {t('signOut')}
      </button>
      <Outlet />
    </div>
  );
}

export function StartupUpdateGate({ children }: { children: ReactNode }) {
  return <>{children}</>;
}

export function MeetingsPage() {
  return <div data-placeholder="meetings" />;
}

export function LiveSessionPage() {
  return <div data-placeholder="live" />;
}

export function WidgetPage() {
  return <div data-placeholder="widget" />;
}
