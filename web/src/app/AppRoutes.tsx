import { Fragment, Suspense, lazy, type ComponentType, type ReactNode } from 'react';
import { I18nextProvider } from 'react-i18next';
import { BrowserRouter, Navigate, Route, Routes, useParams } from 'react-router';
import { AuthPage } from '../auth/AuthPage';
import { i18n } from '../i18n';
import { AuthProvider } from './AuthProvider';
import { ProtectedLayout } from './ProtectedLayout';
import { StartupUpdateGate } from '../updater';
import { devGalleryRoute } from '../dev';

/**
 * A route's page (or layout) whose code is loaded when the route is first shown; the page
 * module's export `name` is the page.
 */
function routePage<M>(load: () => Promise<M>, name: keyof M) {
  const Page = lazy(() => load().then((m) => ({ default: m[name] as ComponentType })));
  return function RoutePage() {
    return (
      <Suspense fallback={null}>
        <Page />
      </Suspense>
    );
  };
}

// The signed-in shell (navigation, user menu, preferences) is not part of the sign-in screen.
const ShellLayout = routePage(() => import('./shell/ShellLayout'), 'ShellLayout');
const MeetingsPage = routePage(() => import('../meetings/MeetingsPage'), 'MeetingsPage');
const LiveSessionPage = routePage(() => import('../session/LiveSessionPage'), 'LiveSessionPage');
const WidgetPage = routePage(() => import('../widget/WidgetPage'), 'WidgetPage');

/** Mounts its screen afresh whenever the meeting id in the path changes. */
export function PerMeeting({ children }: { children: ReactNode }) {
  const { calendarEventId } = useParams();
  return <Fragment key={calendarEventId}>{children}</Fragment>;
}

export function RouteTable() {
  return (
    <Routes>
      <Route path="/auth" element={<AuthPage />} />
      {devGalleryRoute()}
      <Route path="/widget/:calendarEventId" element={<PerMeeting><WidgetPage /></PerMeeting>} />
      <Route element={<ProtectedLayout />}>
        <Route element={<ShellLayout />}>
          <Route index element={<Navigate to="/sessions" replace />} />
          <Route path="/sessions" element={<MeetingsPage />} />
          <Route path="/live/:calendarEventId" element={<PerMeeting><LiveSessionPage /></PerMeeting>} />
          <Route path="*" element={<Navigate to="/" replace />} />
        </Route>
      </Route>
    </Routes>
  );
}

export function AppRoutes() {
  return (
    <I18nextProvider i18n={i18n}>
      <StartupUpdateGate>
        <BrowserRouter>
          <AuthProvider>
            <RouteTable />
          </AuthProvider>
        </BrowserRouter>
      </StartupUpdateGate>
    </I18nextProvider>
  );
}
