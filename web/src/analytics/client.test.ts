// The client with the real analytics library; what it sends is read at a local ingestion endpoint.
import { detectDesktopOs, getAnalytics, initAnalytics, resetAnalyticsForTests } from './client';
import { reportException, reportOnce, resetReportOnce } from './reports';
import { installFakeShell, type FakeShell } from '../testing/fakeShell';
import { startIngestion, type Ingestion } from '../testing/ingestion';

const exceptions = (ingestion: Ingestion) =>
  ingestion.events
    .filter((e) => e.event === '$exception')
    .map((e) => {
      const [first] = e.properties.$exception_list as { type: string; value: string }[];
      return { type: first.type, value: first.value, source: e.properties.source };
    });

describe('analytics client', () => {
  let shell: FakeShell;
  let ingestion: Ingestion;

  beforeEach(async () => {
    localStorage.clear();
    shell = installFakeShell({ commands: { 'plugin:app|version': () => '0.8.3' } });
    resetAnalyticsForTests();
    ingestion = await startIngestion();
  });
  afterEach(async () => {
    shell.uninstall();
    await ingestion.close();
  });

  it('is off without a project key: nothing is created and reports are no-ops', async () => {
    await expect(initAnalytics({ key: '' })).resolves.toBeNull();
    expect(getAnalytics()).toBeNull();
    expect(() => reportException('x')).not.toThrow();
  });

  // The library's client is one per page: one case creates it and follows what it sends.
  it('creates the client once, masked, without page views or autocapture, and sends every report', async () => {
    const key = 'phc_' + 'a'.repeat(43);
    const loading = initAnalytics({ key, host: ingestion.origin });
    reportException(new Error('early'), { source: 'api' });
    expect(getAnalytics()).toBeNull();
    const c = (await loading)!;
    expect(c).not.toBeNull();
    expect(await initAnalytics({ key })).toBe(c);
    expect(c.config).toMatchObject({
      token: key,
      api_host: ingestion.origin,
      disable_external_dependency_loading: true,
      persistence: 'localStorage+cookie',
      person_profiles: 'identified_only',
      capture_pageview: false,
      autocapture: false,
      disable_session_recording: false,
      session_recording: { maskAllInputs: true, maskTextSelector: '*' },
    });
    expect(c.get_property('platform')).toBe('desktop');
    expect(c.get_property('desktop_os')).toBe(detectDesktopOs());
    expect(c.get_property('env')).toBe('production');
    await vi.waitFor(() => expect(c.get_property('app_version')).toBe('0.8.3'));

    // An error object as it is, any other value as a new error; the early one was kept.
    reportException(new TypeError('boom'), { source: 'api' });
    reportException('plain text');
    await vi.waitFor(() => expect(exceptions(ingestion)).toHaveLength(3), { timeout: 20_000, interval: 200 });
    expect(exceptions(ingestion)).toEqual([
      { type: 'Error', value: 'early', source: 'api' },
      { type: 'TypeError', value: 'boom', source: 'api' },
      { type: 'Error', value: 'plain text', source: undefined },
    ]);
  });

  it('reports an outage once until it is reset', () => {
    const action = vi.fn();
    reportOnce('sse:a', action);
    reportOnce('sse:a', action);
    reportOnce('sse:b', action);
    expect(action).toHaveBeenCalledTimes(2);
    resetReportOnce('sse:a');
    reportOnce('sse:a', action);
    expect(action).toHaveBeenCalledTimes(3);
  });

  it.each([
    ['Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko)', 'macos'],
    ['Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36', 'windows'],
    ['Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko)', 'linux'],
    ['Something else', 'unknown'],
  ])('desktop_os of %s', (ua, os) => {
    const spy = vi.spyOn(navigator, 'userAgent', 'get').mockReturnValue(ua);
    expect(detectDesktopOs()).toBe(os);
    spy.mockRestore();
  });
});
