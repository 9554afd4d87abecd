// A deep link's meeting id stays inside its own path segment in every request the live page makes.
import { waitFor } from '@testing-library/react';
import { authStore } from '../auth/authStore';
import { resetRefreshForTests } from '../auth/refreshAccessToken';
import { sessionStore } from '../auth/sessionStore';
import { installFakeService, type FakeService } from '../testing/fakeService';
import { fakeJwt, installRecordShell, type RecordShell } from '../testing/recordShell';
import { renderAppAt } from '../testing/renderApp';
import { deepLinkPath } from './deepLinks';

const replies: Record<string, unknown> = {
  '/auth/me': { isLoggedIn: true, user: { userId: 'u1', email: 'ada@example.com' } },
  '/workspaces': { workspaces: [{ membership: { organization_id: 'org1', role_title: '' }, organization: { name: 'Acme' } }] },
  '/live-session/active': { active: null },
};
// Requests of the signed-in shell that hold no meeting id.
const notPerMeeting = new Set([...Object.keys(replies), '/usage', '/analytics/track']);

describe('a deep link with a hostile meeting id', () => {
  let shell: RecordShell;
  let service: FakeService;
  let streams: string[];
  // Every path asked for: service requests (as the URL parser resolves them) and stream URLs.
  const requested = () => [...service.requests.map((r) => new URL(r.path, 'http://x').pathname), ...streams];

  beforeEach(async () => {
    resetRefreshForTests();
    authStore.getState().reset();
    vi.spyOn(console, 'log').mockImplementation(() => {});
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    service = installFakeService({
      ...replies,
      '/live-session/*': (_init: RequestInit | undefined, path: string) => (path.split('?')[0].endsWith('/coaching/history') ? [] : {}),
      '/*': {},
    });
    streams = [];
    shell = installRecordShell();
    shell.on('sse_connect', (a) => {
      streams.push(new URL(String(a.url)).pathname);
      return null;
    });
    const exp = Math.floor(Date.now() / 1000) + 3600;
    await sessionStore.update({ userId: 'u1', cachedAccessToken: fakeJwt({ exp }), cachedTokenExpiry: exp * 1000 });
  });
  afterEach(() => {
    vi.restoreAllMocks();
    shell.uninstall();
  });

  it.each([
    ['vantiro://live/..%2F..%2Fx', '..%2F..%2Fx'],
    ['vantiro://live/a%3Fb%23c?tab=live', 'a%3Fb%23c'],
  ])('%s only reaches /live-session/%s/...', async (link, segment) => {
    renderAppAt(deepLinkPath([link])!);
    const own = [
      `/live-session/${segment}/session-context`,
      `/live-session/${segment}/coaching/history`,
      `/live-session/${segment}/stream/coaching`,
      `/live-session/${segment}/stream/transcript`,
    ];
    // The shell's and the live page's code load on first use: slow on a loaded machine.
    await waitFor(() => expect(requested()).toEqual(expect.arrayContaining(own)), { timeout: 60_000 });
    const outside = requested().filter((p) => !notPerMeeting.has(p) && !p.startsWith(`/live-session/${segment}/`));
    expect(outside).toEqual([]);
  });

  it('an id that is a dot segment makes no per-meeting request', async () => {
    renderAppAt(deepLinkPath(['vantiro://live/%2E%2E'])!);
    await waitFor(() => expect(requested()).toContain('/live-session/active'));
    await new Promise((r) => setTimeout(r, 50));
    expect(requested().filter((p) => !notPerMeeting.has(p))).toEqual([]);
  });
});
