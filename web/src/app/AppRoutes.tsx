import { Fragment, type ReactNode } from 'react';
import { I18nextProvider } from 'react-i18next';
import { BrowserRouter, Navigate, Route, Routes, useParams } from 'react-router';
import { AuthPage } from '../auth/AuthPage';
import { i18n } from '../i18n';
import { AuthProvider } from './AuthProvider';
import { ProtectedLayout } from './ProtectedLayout';
import { MeetingsPage } from '../meetings/MeetingsPage';
import { LiveSessionPage } from '../session/LiveSessionPage';
import { WidgetPage } from './placeholders';
import { StartupUpdateGate } from '../updater';
import { ShellLayout } from './shell/ShellLayout';
import { devGalleryRoute } from '../dev';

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
