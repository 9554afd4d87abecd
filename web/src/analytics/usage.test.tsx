import { act, renderHook } from '@testing-library/react';
import { useTrackOnce, useAnalytics } from './usage';
import { useAnalyticsIdentity, useSseErrorReporter, resetIdentityForTests } from './identity';
import { authStore } from '../auth/authStore';
import { apiFetch } from '../api/apiFetch';
import { getAnalytics } from './client';
import { reportException } from './reports';

vi.mock('../api/apiFetch', () => ({ apiFetch: vi.fn(async () => new Response('{}')) }));
vi.mock('./client', () => {
  const getAnalytics = vi.fn();
  return { getAnalytics, withAnalytics: (use: (c: unknown) => void) => getAnalytics() && use(getAnalytics()) };
});
vi.mock('./reports', async (orig) => ({ ...(await orig<typeof import('./reports')>()), reportException: vi.fn() }));

const sentBodies = () => vi.mocked(apiFetch).mock.calls.map((c) => JSON.parse(String(c[2]?.body)));

beforeEach(() => {
  authStore.getState().reset();
  vi.mocked(apiFetch).mockClear();
  vi.mocked(reportException).mockClear();
});

describe('usage events', () => {
  it('tracks once per mount with the props of the latest render', () => {
    const { rerender } = renderHook(({ on, id }) => useTrackOnce('desktop_widget_opened', { calendarEventId: id }, on), {
      initialProps: { on: false, id: 'a' },
    });
    expect(apiFetch).not.toHaveBeenCalled();
    rerender({ on: true, id: 'b' });
    rerender({ on: false, id: 'c' });
    rerender({ on: true, id: 'd' });
    expect(sentBodies()).toEqual([{ type: 'track', eventName: 'desktop_widget_opened', props: { calendarEventId: 'b' }, context: { source: 'desktop' } }]);
  });

  it('sends the request with the store token and the context of the signed-in user', async () => {
    authStore.setState({ accessToken: 'T', orgId: 'org-1', user: { userId: 'u1', email: 'e', firstName: null, lastName: null } });
    const { result } = renderHook(() => useAnalytics());
    await result.current.track('desktop_app_opened');
    await result.current.page('meetings', { n: 1 });
    const [path, token, init] = vi.mocked(apiFetch).mock.calls[0];
    expect([path, token, init?.method]).toEqual(['/analytics/track', 'T', 'POST']);
    expect(init?.body).toBe('{"type":"track","eventName":"desktop_app_opened","context":{"source":"desktop","userId":"u1","orgId":"org-1"}}');
    expect(sentBodies()[1]).toEqual({ type: 'page', name: 'meetings', props: { n: 1 }, context: { source: 'desktop', userId: 'u1', orgId: 'org-1' } });
  });

  it('swallows a failed send', async () => {
    vi.mocked(apiFetch).mockRejectedValueOnce(new Error('API 401: /analytics/track — '));
    const { result } = renderHook(() => useAnalytics());
    await expect(result.current.track('x')).resolves.toBeUndefined();
  });
});

describe('useAnalyticsIdentity', () => {
  const client = { identify: vi.fn(), group: vi.fn(), reset: vi.fn() };
  beforeEach(() => {
    resetIdentityForTests();
    Object.values(client).forEach((f) => f.mockClear());
    vi.mocked(getAnalytics).mockReturnValue(client as never);
  });

  it('identifies once per user and organisation and resets when the user is gone', () => {
    renderHook(() => useAnalyticsIdentity());
    act(() => void authStore.getState().setUser({ userId: 'u1', email: 'u1@x', firstName: null, lastName: null }));
    expect(client.identify).toHaveBeenLastCalledWith('u1', { email: 'u1@x' });
    act(() => void authStore.getState().setWorkspaces([{ organizationId: 'o1', name: 'One', slug: null, roleTitle: 'r' }], 'o1'));
    expect(client.group).toHaveBeenLastCalledWith('organization', 'o1', { name: 'One' });
    act(() => void authStore.getState().setWorkspaces([{ organizationId: 'o1', name: 'Renamed', slug: null, roleTitle: 'r' }], null));
    expect(client.identify).toHaveBeenCalledTimes(2);
    act(() => void authStore.getState().setOrgId('o2'));
    expect(client.identify).toHaveBeenCalledTimes(3);
    expect(client.group).toHaveBeenLastCalledWith('organization', 'o2', undefined);
    act(() => void authStore.getState().reset());
    expect(client.reset).toHaveBeenCalled();
  });

  it('does nothing without a client', () => {
    vi.mocked(getAnalytics).mockReturnValue(null);
    renderHook(() => useAnalyticsIdentity());
    act(() => void authStore.getState().setUser({ userId: 'u1', email: '', firstName: 'A', lastName: 'B' }));
    expect(client.identify).not.toHaveBeenCalled();
  });
});

describe('useSseErrorReporter', () => {
  const fire = (type: string, detail: unknown) => window.dispatchEvent(new CustomEvent(type, { detail }));

  it('reports a failing stream once per outage, without its query', () => {
    const { unmount } = renderHook(() => useSseErrorReporter());
    const err = new Error('HTTP 502');
    fire('vantiro:sse-error', { url: 'https://api/live-session/a/coaching/stream?organizationId=o1', error: err });
    fire('vantiro:sse-error', { url: 'https://api/live-session/a/coaching/stream?organizationId=o2', error: err });
    fire('vantiro:sse-error', null);
    expect(reportException).toHaveBeenCalledTimes(1);
    expect(reportException).toHaveBeenCalledWith(err, { source: 'sse', sse_url: 'https://api/live-session/a/coaching/stream' });
    fire('vantiro:sse-open', { url: 'https://api/live-session/a/coaching/stream?x=1', error: null });
    fire('vantiro:sse-error', { url: 'https://api/live-session/a/coaching/stream', error: err });
    expect(reportException).toHaveBeenCalledTimes(2);
    unmount();
    fire('vantiro:sse-open', { url: 'https://api/live-session/a/coaching/stream', error: null });
    fire('vantiro:sse-error', { url: 'https://api/live-session/a/coaching/stream', error: err });
    expect(reportException).toHaveBeenCalledTimes(2);
  });
});
