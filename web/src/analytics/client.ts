// The page's product-analytics client. Off (null) when the build has no project key.
import posthog, { type PostHog } from 'posthog-js';
// The session recorder ships in the bundle: the client loads no scripts.
import 'posthog-js/dist/lazy-recorder';
import { ANALYTICS_HOST, ANALYTICS_KEY } from '../config';
import { getVersion } from '../platform/app';

let client: PostHog | null = null;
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

/** Creates the client once; later calls return the same one. */
export function initAnalytics(options: { key?: string; host?: string } = {}): PostHog | null {
  if (client) return client;
  const key = options.key ?? ANALYTICS_KEY;
  if (!key) return null;
  try {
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
    client = created ?? posthog;
    registerAppProperties(client, { platform: 'desktop', desktop_os: detectDesktopOs(), env: 'production' });
  } catch (e) {
    console.error('[analytics] init failed', e);
    client = null;
    return null;
  }
  const c = client;
  getVersion()
    .then((version) => {
      if (client === c) registerAppProperties(c, { app_version: version });
    })
    .catch(() => {});
  return client;
}

export function getAnalytics(): PostHog | null {
  return client;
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
  appProperties = {};
}
