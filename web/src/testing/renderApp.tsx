// Test support: renders the route table in the kit's provider at a given path.
import type { ReactNode } from 'react';
import { render } from '@testing-library/react';
import { MantineProvider } from '@mantine/core';
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { MemoryRouter, useLocation } from 'react-router';
import { appTheme } from '../ui/theme';
import { installDomGaps } from './kit';
import { AuthProvider } from '../app/AuthProvider';
import { RouteTable } from '../app/AppRoutes';

let currentPath = '';
function PathProbe() {
  const location = useLocation();
  currentPath = location.pathname + location.search;
  return null;
}

/** The path the router shows now. */
export const routerPath = () => currentPath;

export function renderInKit(children: ReactNode) {
  installDomGaps();
  return render(<MantineProvider theme={appTheme}>{children}</MantineProvider>);
}

export function renderAppAt(path: string) {
  const queryClient = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  return renderInKit(
    <QueryClientProvider client={queryClient}>
      <MemoryRouter initialEntries={[path]}>
        <AuthProvider>
          <PathProbe />
          <RouteTable />
        </AuthProvider>
      </MemoryRouter>
    </QueryClientProvider>,
  );
}
