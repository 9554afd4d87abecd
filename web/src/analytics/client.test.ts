import posthog from 'posthog-js';
import { detectDesktopOs, getAnalytics, initAnalytics, resetAnalyticsForTests } from './client';
import { reportException, reportOnce, resetReportOnce } from './reports';
import { installFakeShell, type FakeShell } from '../testing/fakeShell';

vi.mock('posthog-js', () => {
  const client = { register: vi.fn(), captureException: vi.fn() };
  return { default: { init: vi.fn(() => client) } };
});

describe('analytics client', () => {
  let shell: FakeShell;
  const client = () => vi.mocked(posthog.init).mock.results[0]?.value as { register: ReturnType<typeof vi.fn>; captureException: ReturnType<typeof vi.fn> };

  beforeEach(() => {
    shell = installFakeShell({ commands: { 'plugin:app|version': () => '0.8.3' } });
    resetAnalyticsForTests();
    vi.mocked(posthog.init).mockClear();
  });
  afterEach(() => shell.uninstall());

  it('is off without a project key: nothing is created and reports are no-ops', async () => {
    await expect(initAnalytics({ key: '' })).resolves.toBeNull();
    expect(getAnalytics()).toBeNull();
    expect(() => reportException('x')).not.toThrow();
    expect(posthog.init).not.toHaveBeenCalled();
  });

  it('creates the client once with the recording masked and no page views or autocapture', async () => {
    const key = 'phc_' + 'a'.repeat(43);
    const c = await initAnalytics({ key, host: 'https://ingest.example' });
    expect(c).not.toBeNull();
    expect(await initAnalytics({ key })).toBe(c);
    expect(posthog.init).toHaveBeenCalledTimes(1);
    expect(posthog.init).toHaveBeenCalledWith(key, {
      api_host: 'https://ingest.example',
      disable_external_dependency_loading: true,
      persistence: 'localStorage+cookie',
      person_profiles: 'identified_only',
      capture_pageview: false,
      autocapture: false,
      disable_session_recording: false,
      session_recording: { maskAllInputs: true, maskTextSelector: '*' },
    });
    expect(client().register).toHaveBeenCalledWith({ platform: 'desktop', desktop_os: detectDesktopOs(), env: 'production' });
    await vi.waitFor(() => expect(client().register).toHaveBeenCalledWith({ app_version: '0.8.3' }));
  });

  it('reports an error object as it is and any other value as a new error', async () => {
    await initAnalytics({ key: 'phc_x' });
    const err = new Error('boom');
    reportException(err, { source: 'api' });
    reportException('plain text');
    expect(client().captureException.mock.calls[0]).toEqual([err, { source: 'api' }]);
    const [second, props] = client().captureException.mock.calls[1];
    expect(second).toBeInstanceOf(Error);
    expect(second.message).toBe('plain text');
    expect(props).toEqual({});
  });

  it('keeps a report made while its code loads and sends it once loaded', async () => {
    const loaded = initAnalytics({ key: 'phc_x' });
    reportException(new Error('early'), { source: 'api' });
    expect(getAnalytics()).toBeNull();
    await loaded;
    await vi.waitFor(() =>
      expect(client().captureException).toHaveBeenLastCalledWith(expect.objectContaining({ message: 'early' }), { source: 'api' }),
    );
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
