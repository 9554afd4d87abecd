// Test support of the meeting screens: the app's providers, a signed-in auth store and
// service answers by path.
import type { ReactElement } from 'react';
import { render } from '@testing-library/react';
import { MantineProvider } from '@mantine/core';
import { Notifications } from '@mantine/notifications';
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { MemoryRouter, Route, Routes, useLocation } from 'react-router';
import { authStore } from '../auth';
import { appTheme } from '../ui/theme';
import { installFakeService, type Answer, type FakeService } from './fakeService';
import './kit';

/** Answers the service's requests by path (see installFakeService); the page runs the real client. */
export function answerApi(answers: Record<string, Answer>): FakeService {
  return installFakeService(answers);
}

export function signInStore(orgId = 'org_1') {
  authStore.setState({
    accessToken: 'T',
    orgId,
    bootstrapped: true,
    user: { userId: 'u1', email: 'dana@x.io', firstName: 'Dana', lastName: 'Reyes' },
    workspaces: [
      { organizationId: 'org_1', name: 'Acme', slug: null, roleTitle: '' },
      { organizationId: 'org_2', name: 'Northwind', slug: null, roleTitle: '' },
    ],
  });
}

let location = '';
function LocationProbe() {
  const l = useLocation();
  location = l.pathname + l.search;
  (window as unknown as { __navState: unknown }).__navState = l.state;
  return null;
}
export const currentLocation = () => location;
export const currentNavState = () => (window as unknown as { __navState: unknown }).__navState;

export function renderScreen(ui: ReactElement, { path = '/', route = '*' }: { path?: string; route?: string } = {}) {
  const client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  return render(
    <QueryClientProvider client={client}>
      <MantineProvider theme={appTheme}>
        <Notifications />
        <MemoryRouter initialEntries={[path]}>
          <LocationProbe />
          <Routes>
            <Route path={route} element={ui} />
            <Route path="*" element={<div data-testid="elsewhere" />} />
          </Routes>
        </MemoryRouter>
      </MantineProvider>
    </QueryClientProvider>,
  );
}
