import { screen, waitFor } from '@testing-library/react';
import { renderAppAt, routerPath } from '../testing/renderApp';
import { authStore } from '../auth/authStore';
import { resetRefreshForTests } from '../auth/refreshAccessToken';
import { sessionStore } from '../auth/sessionStore';
import { fakeJwt, installRecordShell, type RecordShell } from '../testing/recordShell';
import { installFakeService, type FakeService } from '../testing/fakeService';

vi.mock('../analytics/reports', async (orig) => ({ ...(await orig<typeof import('../analytics/reports')>()), reportException: vi.fn() }));

let service: FakeService;
const trackedEvents = () => service.requestsTo('/analytics/track').map((r) => JSON.parse(String(r.body)).eventName);

describe('route table', () => {
  let shell: RecordShell;

  async function signIn() {
    const exp = Math.floor(Date.now() / 1000) + 3600;
    await sessionStore.update({ userId: 'u1', cachedAccessToken: fakeJwt({ exp }), cachedTokenExpiry: exp * 1000 });
  }

  beforeEach(() => {
    resetRefreshForTests();
    authStore.getState().reset();
    // Every request of the signed-in shell gets an empty reply.
    service = installFakeService({ '/*': {} });
    vi.spyOn(console, 'log').mockImplementation(() => {});
  });
  afterEach(() => {
    vi.restoreAllMocks();
    shell.uninstall();
  });

  it.each(['/', '/sessions', '/live/abc', '/somewhere/else'])('signed out, %s ends on the sign-in page', async (path) => {
    shell = installRecordShell();
    renderAppAt(path);
    expect(await screen.findByText('Welcome back', {})).toBeInTheDocument();
    expect(routerPath()).toBe('/auth');
    expect(screen.getByRole('button', { name: 'Sign in with Vantiro' })).toBeInTheDocument();
  });

  it.each([
    ['/', '/sessions', 'meetings-page'],
    ['/nowhere', '/sessions', 'meetings-page'],
    ['/auth', '/sessions', 'meetings-page'],
    ['/live/abc?tab=summary', '/live/abc?tab=summary', 'live-session-page'],
  ])('signed in, %s ends on %s', async (path, expected, screenName) => {
    shell = installRecordShell();
    await signIn();
    const { container } = renderAppAt(path);
    await waitFor(() => expect(routerPath()).toBe(expected));
    await waitFor(() => expect(container.querySelector(`[data-testid="${screenName}"]`)).not.toBeNull());
  });

  it('shows only the loader while the sign-in state is loading', async () => {
    shell = installRecordShell();
    shell.failCredentials('locked');
    const { container } = renderAppAt('/sessions');
    await new Promise((r) => setTimeout(r, 30));
    expect(container.querySelector('.mantine-Loader-root')).not.toBeNull();
    expect(container.querySelector('[data-placeholder]')).toBeNull();
    expect(routerPath()).toBe('/sessions');
  });

  it('the widget route needs no sign-in', async () => {
    shell = installRecordShell('widget');
    const { container } = renderAppAt('/widget/evt-1');
    await waitFor(() => expect(container.querySelector('[data-placeholder="widget"]')).not.toBeNull());
    expect(routerPath()).toBe('/widget/evt-1');
  });

  it.each([
    ['main', '/sessions', ['desktop_app_opened']],
    ['widget', '/widget/evt-1', []],
    [null, '/sessions', []],
  ])('window %s sends desktop_app_opened once signed in: %j', async (label, path, events) => {
    shell = installRecordShell(label);
    await signIn();
    renderAppAt(path);
    await waitFor(() => expect(authStore.getState().accessToken).not.toBeNull());
    await new Promise((r) => setTimeout(r, 30));
    expect(trackedEvents()).toEqual(events);
  });
});

describe('PerMeeting', () => {
  it('mounts its screen afresh when the meeting id changes', async () => {
    const { MemoryRouter, Routes, Route, useNavigate } = await import('react-router');
    const { PerMeeting } = await import('./AppRoutes');
    const { render, act } = await import('@testing-library/react');
    const { useState } = await import('react');
    let mounts = 0;
    let go: (p: string) => void = () => {};
    function Screen() {
      useState(() => ++mounts);
      go = useNavigate();
      return null;
    }
    render(
      <MemoryRouter initialEntries={['/live/a']}>
        <Routes>
          <Route path="/live/:calendarEventId" element={<PerMeeting><Screen /></PerMeeting>} />
        </Routes>
      </MemoryRouter>,
    );
    expect(mounts).toBe(1);
    act(() => go('/live/a?tab=summary'));
    expect(mounts).toBe(1);
    act(() => go('/live/b'));
    expect(mounts).toBe(2);
  });
});
