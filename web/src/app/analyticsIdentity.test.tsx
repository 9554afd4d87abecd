// The identity and stream-error hooks with the real analytics library: its calls are watched,
// what it sends is read at a local ingestion endpoint.
import { act, renderHook } from '@testing-library/react';
import type { PostHog } from 'posthog-js';
import { useAnalyticsIdentity, useSseErrorReporter, resetIdentityForTests } from './analyticsIdentity';
import { authStore } from '../auth/authStore';
import { initAnalytics, resetAnalyticsForTests } from '../analytics/client';
import { installFakeShell, type FakeShell } from '../testing/fakeShell';
import { startIngestion, type Ingestion } from '../testing/ingestion';

let ingestion: Ingestion;
let shell: FakeShell;
let client: PostHog;

beforeAll(async () => {
  shell = installFakeShell({ commands: { 'plugin:app|version': () => '0.8.3' } });
  ingestion = await startIngestion();
});
afterAll(async () => {
  shell.uninstall();
  await ingestion.close();
});
beforeEach(async () => {
  authStore.getState().reset();
  resetAnalyticsForTests();
  resetIdentityForTests();
  // The library keeps one client per page: later calls answer the same one.
  client = (await initAnalytics({ key: 'phc_identity', host: ingestion.origin }))!;
  vi.restoreAllMocks();
});

describe('useAnalyticsIdentity', () => {
  it('identifies once per user and organisation and starts a new anonymous id when the user is gone', () => {
    const identify = vi.spyOn(client, 'identify');
    const group = vi.spyOn(client, 'group');
    renderHook(() => useAnalyticsIdentity());
    act(() => void authStore.getState().setUser({ userId: 'u1', email: 'u1@x', firstName: null, lastName: null }));
    expect(identify).toHaveBeenLastCalledWith('u1', { email: 'u1@x' });
    expect(client.get_distinct_id()).toBe('u1');
    act(() => void authStore.getState().setWorkspaces([{ organizationId: 'o1', name: 'One', slug: null, roleTitle: 'r' }], 'o1'));
    expect(group).toHaveBeenLastCalledWith('organization', 'o1', { name: 'One' });
    act(() => void authStore.getState().setWorkspaces([{ organizationId: 'o1', name: 'Renamed', slug: null, roleTitle: 'r' }], null));
    expect(identify).toHaveBeenCalledTimes(2);
    act(() => void authStore.getState().setOrgId('o2'));
    expect(identify).toHaveBeenCalledTimes(3);
    expect(group).toHaveBeenLastCalledWith('organization', 'o2', undefined);
    act(() => void authStore.getState().reset());
    expect(client.get_distinct_id()).not.toBe('u1');
    expect(client.get_property('platform')).toBe('desktop');
  });

  it('does nothing without a client', () => {
    const identify = vi.spyOn(client, 'identify');
    resetAnalyticsForTests();
    renderHook(() => useAnalyticsIdentity());
    act(() => void authStore.getState().setUser({ userId: 'u1', email: '', firstName: 'A', lastName: 'B' }));
    expect(identify).not.toHaveBeenCalled();
  });
});

describe('useSseErrorReporter', () => {
  const fire = (type: string, detail: unknown) => window.dispatchEvent(new CustomEvent(type, { detail }));
  const sseReports = () =>
    ingestion.events
      .filter((e) => e.event === '$exception' && e.properties.source === 'sse')
      .map((e) => [(e.properties.$exception_list as { value: string }[])[0].value, e.properties.sse_url]);

  it('reports a failing stream once per outage, without its query', async () => {
    const { unmount } = renderHook(() => useSseErrorReporter());
    const url = 'https://api/live-session/a/coaching/stream';
    fire('vantiro:sse-error', { url: `${url}?organizationId=o1`, error: new Error('HTTP 502') });
    fire('vantiro:sse-error', { url: `${url}?organizationId=o2`, error: new Error('HTTP 502 again') });
    fire('vantiro:sse-error', null);
    fire('vantiro:sse-open', { url: `${url}?x=1`, error: null });
    fire('vantiro:sse-error', { url, error: new Error('HTTP 503') });
    unmount();
    fire('vantiro:sse-open', { url, error: null });
    fire('vantiro:sse-error', { url, error: new Error('after unmount') });
    // A later report marks the end of what the library sends for the cases above.
    client.captureException(new Error('last'), { source: 'sse', sse_url: 'end' });
    await vi.waitFor(() => expect(sseReports().at(-1)?.[1]).toBe('end'), { timeout: 20_000, interval: 200 });
    expect(sseReports()).toEqual([
      ['HTTP 502', url],
      ['HTTP 503', url],
      ['last', 'end'],
    ]);
  });
});
