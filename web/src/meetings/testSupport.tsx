// Test support of the meeting screens: the app's providers, a signed-in auth store and
// service answers by path.
import type { ReactElement } from 'react';
import { render } from '@testing-library/react';
import { MantineProvider } from '@mantine/core';
import { Notifications } from '@mantine/notifications';
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { MemoryRouter, Route, Routes, useLocation } from 'react-router';
import { vi } from 'vitest';
import { apiFetch } from '../api';
import { authStore } from '../auth';
import { appTheme } from '../ui/theme';
import '../ui/testing';

export type Answer = unknown | ((init: RequestInit | undefined, path: string) => unknown);

/** Answers apiFetch by path (without the query); an Error rejects, a Response is returned as is. */
export function answerApi(answers: Record<string, Answer>) {
  vi.mocked(apiFetch).mockImplementation(async (path: string, _token: string, init?: RequestInit) => {
    const bare = path.split('?')[0];
    const key = Object.keys(answers).find((k) => k === bare || (k.endsWith('*') && bare.startsWith(k.slice(0, -1))));
    if (!key) throw new Error(`API 404: ${path} — `);
    const a = answers[key];
    const value = typeof a === 'function' ? (a as (i: RequestInit | undefined, p: string) => unknown)(init, path) : a;
    const v = await value;
    if (v instanceof Error) throw v;
    if (v instanceof Response) return v;
    return new Response(JSON.stringify(v), { status: 200 });
  });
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
