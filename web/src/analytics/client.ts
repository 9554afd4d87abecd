// The page's product-analytics client. Off (null) when the build has no project key. Its code
// (with the session recorder, which ships in the bundle: the client loads no scripts) is
// loaded after the first screen; builds without a key carry none of it.
import type { PostHog } from 'posthog-js';
import { ANALYTICS_HOST, ANALYTICS_KEY } from '../config';
import { getVersion } from '../platform/app';

let client: PostHog | null = null;
let loading: Promise<PostHog | null> | null = null;
// Registered on every event; the library's reset drops them, so they are kept here too.
let appProperties: Record<string, string> = {};

function registerAppProperties(c: PostHog, properties: Record<string, string>): void {
  appProperties = { ...appProperties, ...properties };
  c.register(properties);
}

export function detectDesktopOs(): 'macos' | 'windows' | 'linux' | 'unknown' {
  const ua = (typeof navigator !== 'undefined' ? navigator.userAgent : '').toLowerCase();
  if (ua.includes('mac')) return 'macos';
  if (ua.includes('win')) return 'windows';
  if (ua.includes('linux') || ua.includes('x11')) return 'linux';
  return 'unknown';
}

/** Creates the client once; later calls answer the same one. */
export function initAnalytics(options: { key?: string; host?: string } = {}): Promise<PostHog | null> {
  if (loading) return loading;
  // Constant in a build: without a key the rest of this function, and its imports, are dropped.
  if (import.meta.env.MODE !== 'test' && !ANALYTICS_KEY) return Promise.resolve(null);
  const key = options.key ?? ANALYTICS_KEY;
  if (!key) return Promise.resolve(null);
  loading = Promise.all([import('posthog-js'), import('posthog-js/dist/lazy-recorder')])
    .then(([{ default: posthog }]) => {
      const created = posthog.init(key, {
        api_host: options.host ?? ANALYTICS_HOST,
        disable_external_dependency_loading: true,
        persistence: 'localStorage+cookie',
        person_profiles: 'identified_only',
        capture_pageview: false,
        autocapture: false,
        disable_session_recording: false,
        session_recording: { maskAllInputs: true, maskTextSelector: '*' },
      });
      const c = created ?? posthog;
      registerAppProperties(c, { platform: 'desktop', desktop_os: detectDesktopOs(), env: 'production' });
      client = c;
      getVersion()
        .then((version) => {
          if (client === c) registerAppProperties(c, { app_version: version });
        })
        .catch(() => {});
      return c;
    })
    .catch((e: unknown) => {
      console.error('[analytics] init failed', e);
      client = null;
      return null;
    });
  return loading;
}

export function getAnalytics(): PostHog | null {
  return client;
}

/**
 * Runs `run` with the client: now, or once its code has loaded; never when analytics is off
 * or failed to start.
 */
export function withAnalytics(run: (client: PostHog) => void): void {
  if (client) run(client);
  else
    void loading?.then((c) => {
      if (c) run(c);
    });
}

/** Forgets the identified user (a new anonymous id); the app's properties stay registered. */
export function resetAnalyticsIdentity(): void {
  if (!client) return;
  if (client.get_property('$user_state') !== 'identified') return;
  client.reset();
  client.register(appProperties);
}

/** Test hook: a fresh page without a client. */
export function resetAnalyticsForTests(): void {
  client = null;
  loading = null;
  appProperties = {};
}
