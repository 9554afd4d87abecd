// The page's entry: analytics first, then the providers in their fixed order.
import { StrictMode, Suspense, lazy } from 'react';
import { createRoot } from 'react-dom/client';
import { MantineProvider } from '@mantine/core';
import { Notifications } from '@mantine/notifications';
import { initAnalytics } from '../analytics/client';
import { installTicker } from '../ui/motion';
import { beginStartupInstall } from '../updater';
import { beginSessionRead } from '../auth/startupRead';
import { appTheme, createColorSchemeManager } from '../ui/theme';
import '../styles/index.css';
import { AppRoutes } from './AppRoutes';

const PageQueryProvider = lazy(() => import('./queryClient'));

export function startApp(container: HTMLElement = document.getElementById('root')!): void {
  beginStartupInstall();
  beginSessionRead();
  void initAnalytics();
  installTicker();
  const colorSchemeManager = createColorSchemeManager();
  createRoot(container).render(
    <StrictMode>
      <Suspense fallback={null}>
        <PageQueryProvider>
          <MantineProvider theme={appTheme} colorSchemeManager={colorSchemeManager} defaultColorScheme="dark">
            <Notifications position="top-right" />
            <AppRoutes />
          </MantineProvider>
        </PageQueryProvider>
      </Suspense>
    </StrictMode>,
  );
}
