import { act, renderHook } from '@testing-library/react';
import { useAnalyticsIdentity, useSseErrorReporter, resetIdentityForTests } from './analyticsIdentity';
import { authStore } from '../auth/authStore';
import { getAnalytics, resetAnalyticsIdentity } from '../analytics/client';
import { reportException } from '../analytics/reports';

vi.mock('../analytics/client', () => {
  const getAnalytics = vi.fn();
  return { getAnalytics, resetAnalyticsIdentity: vi.fn(), withAnalytics: (run: (c: unknown) => void) => getAnalytics() && run(getAnalytics()) };
});
vi.mock('../analytics/reports', async (orig) => ({ ...(await orig<typeof import('../analytics/reports')>()), reportException: vi.fn() }));

beforeEach(() => {
  authStore.getState().reset();
  vi.mocked(reportException).mockClear();
});

describe('useAnalyticsIdentity', () => {
  const client = { identify: vi.fn(), group: vi.fn() };
  beforeEach(() => {
    resetIdentityForTests();
    Object.values(client).forEach((f) => f.mockClear());
    vi.mocked(resetAnalyticsIdentity).mockClear();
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
    expect(resetAnalyticsIdentity).toHaveBeenCalled();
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
