// The page's entry: analytics first, then the providers in their fixed order.
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { MantineProvider } from '@mantine/core';
import { Notifications } from '@mantine/notifications';
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { initAnalytics } from '../analytics/client';
import { installTicker } from '../ui/motion';
import { beginStartupInstall } from '../updater';
import { beginSessionRead } from '../auth/startupRead';
import { appTheme, createColorSchemeManager } from '../ui/theme';
import '../styles/index.css';
import { AppRoutes } from './AppRoutes';

export function startApp(container: HTMLElement = document.getElementById('root')!): void {
  beginStartupInstall();
  beginSessionRead();
  void initAnalytics();
  installTicker();
  const queryClient = new QueryClient();
  const colorSchemeManager = createColorSchemeManager();
  createRoot(container).render(
    <StrictMode>
      <QueryClientProvider client={queryClient}>
        <MantineProvider theme={appTheme} colorSchemeManager={colorSchemeManager} defaultColorScheme="dark">
          <Notifications position="top-right" />
          <AppRoutes />
        </MantineProvider>
      </QueryClientProvider>
    </StrictMode>,
  );
}
