// The real analytics library against a local ingestion endpoint: what each event carries.
import { act, renderHook } from '@testing-library/react';
import { authStore } from '../auth/authStore';
import { installFakeShell, type FakeShell } from '../testing/fakeShell';
import { startIngestion, type Ingestion } from '../testing/ingestion';
import { initAnalytics, resetAnalyticsForTests } from './client';
import { resetIdentityForTests, useAnalyticsIdentity } from '../app/analyticsIdentity';
import { reportException } from './reports';

const REGISTERED = { platform: 'desktop', desktop_os: 'linux', env: 'production', app_version: '0.8.3' };

describe('analytics events at the ingestion endpoint', () => {
  let shell: FakeShell;
  let ingestion: Ingestion;

  beforeEach(async () => {
    localStorage.clear();
    document.cookie.split(';').forEach((c) => (document.cookie = `${c.split('=')[0].trim()}=; expires=Thu, 01 Jan 1970 00:00:00 GMT; path=/`));
    authStore.getState().reset();
    resetAnalyticsForTests();
    resetIdentityForTests();
    shell = installFakeShell({ commands: { 'plugin:app|version': () => '0.8.3' } });
    ingestion = await startIngestion();
  });
  afterEach(async () => {
    shell.uninstall();
    await ingestion.close();
  });

  const eventsNamed = (name: string) => ingestion.events.filter((e) => e.event === name);

  it('every event carries the app properties, before sign-in, once identified and after sign-out', async () => {
    const client = (await initAnalytics({ key: 'phc_test', host: ingestion.origin }))!;
    await vi.waitFor(() => expect(client.get_property('app_version')).toBe('0.8.3'));
    // The identity hook mounts before anyone is signed in, as the app's root does.
    renderHook(() => useAnalyticsIdentity());
    reportException(new Error('before sign-in'), { source: 'test' });

    act(() => {
      authStore.getState().setUser({ userId: 'u1', email: 'u1@example.com', firstName: 'Ada', lastName: 'L' });
      authStore.getState().setWorkspaces([{ organizationId: 'o1', name: 'Acme', slug: null, roleTitle: '' }], 'o1');
    });
    reportException(new Error('signed in'), { source: 'test' });
    act(() => authStore.getState().reset());
    reportException(new Error('after sign-out'), { source: 'test' });

    await vi.waitFor(() => expect(eventsNamed('$exception')).toHaveLength(3), { timeout: 20_000, interval: 200 });
    await vi.waitFor(() => expect(eventsNamed('$identify')).toHaveLength(1), { timeout: 20_000, interval: 200 });
    for (const e of ingestion.events) expect(e.properties, e.event).toMatchObject(REGISTERED);

    const [before, signedIn, after] = eventsNamed('$exception');
    expect(signedIn.properties.distinct_id).toBe('u1');
    expect(signedIn.properties.$groups).toEqual({ organization: 'o1' });
    expect(eventsNamed('$identify')[0]).toMatchObject({ $set: { email: 'u1@example.com', name: 'Ada L' }, properties: { distinct_id: 'u1' } });
    // Sign-out starts a new anonymous id; before it, the anonymous id is the one the client began with.
    expect(after.properties.distinct_id).not.toBe('u1');
    expect(after.properties.distinct_id).not.toBe(before.properties.distinct_id);
  });
});
