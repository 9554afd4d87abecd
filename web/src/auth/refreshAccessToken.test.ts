import { refreshAccessToken, resetRefreshForTests } from './refreshAccessToken';
import { authStore } from './authStore';
import { emptyRecord, sessionStore } from './sessionStore';
import { fakeJwt, installRecordShell, type RecordShell } from '../testing/recordShell';
import { API_ORIGIN } from '../config';

vi.mock('../analytics/reports', () => ({ reportException: vi.fn() }));

describe('refreshAccessToken', () => {
  let shell: RecordShell;
  const fetchMock = vi.fn();
  const exp = Math.floor(Date.now() / 1000) + 3600;
  const access = fakeJwt({ exp, sub: 'u' });

  beforeEach(async () => {
    shell = installRecordShell();
    resetRefreshForTests();
    authStore.getState().reset();
    vi.stubGlobal('fetch', fetchMock);
    fetchMock.mockReset();
    vi.spyOn(console, 'log').mockImplementation(() => {});
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    vi.spyOn(console, 'error').mockImplementation(() => {});
    await sessionStore.update({ userId: 'user-1', orgId: 'org-1' });
    await sessionStore.setDeviceToken('device-1', API_ORIGIN);
  });
  afterEach(() => {
    vi.unstubAllGlobals();
    vi.restoreAllMocks();
    shell.uninstall();
  });

  it('shares one exchange between concurrent callers and stores the rotated token', async () => {
    let release!: () => void;
    fetchMock.mockImplementation(
      () =>
        new Promise<Response>((resolve) => {
          release = () => resolve(new Response(JSON.stringify({ accessToken: access, deviceToken: 'device-2' }), { status: 200 }));
        }),
    );
    const calls = [refreshAccessToken(), refreshAccessToken(), refreshAccessToken()];
    await vi.waitFor(() => expect(fetchMock).toHaveBeenCalledTimes(1));
    release();
    expect(await Promise.all(calls)).toEqual([access, access, access]);
    expect(fetchMock).toHaveBeenCalledTimes(1);

    expect(authStore.getState().accessToken).toBe(access);
    const r = await sessionStore.read();
    expect(r).toMatchObject({ deviceToken: 'device-2', cachedAccessToken: access, cachedTokenExpiry: exp * 1000, userId: 'user-1', orgId: 'org-1' });

    // Settled: the next call exchanges again, with the rotated token.
    fetchMock.mockResolvedValueOnce(new Response(JSON.stringify({ accessToken: access, deviceToken: 'device-3' }), { status: 200 }));
    authStore.getState().setAccessToken(access);
    await sessionStore.update({ cachedTokenExpiry: 0 });
    await refreshAccessToken();
    expect(JSON.parse(fetchMock.mock.calls[1][1].body)).toEqual({ userId: 'user-1', deviceToken: 'device-2' });
  });

  it('empties the record and clears the page token when the device token is revoked', async () => {
    authStore.getState().setAccessToken('old');
    fetchMock.mockResolvedValueOnce(new Response('{"message":"device_token_revoked"}', { status: 401 }));
    expect(await refreshAccessToken()).toBeNull();
    expect(await sessionStore.read()).toEqual(emptyRecord());
    expect(shell.secrets.size).toBe(0);
    expect(authStore.getState().accessToken).toBeNull();
  });

  it.each([
    ['another 401', () => new Response('{"message":"nope"}', { status: 401 })],
    ['a 500', () => new Response('err', { status: 500 })],
    ['an answer that is not JSON', () => new Response('<html>', { status: 200 })],
  ])('keeps everything on %s', async (_n, reply) => {
    authStore.getState().setAccessToken('old');
    fetchMock.mockResolvedValueOnce(reply());
    const before = await sessionStore.read();
    expect(await refreshAccessToken()).toBeNull();
    expect(await sessionStore.read()).toEqual(before);
    expect(authStore.getState().accessToken).toBe('old');
  });

  it('gives null without asking the service when there is no usable device token', async () => {
    await sessionStore.setDeviceToken('device-1', 'https://other.example');
    expect(await refreshAccessToken()).toBeNull();
    await sessionStore.clear();
    expect(await refreshAccessToken()).toBeNull();
    expect(fetchMock).not.toHaveBeenCalled();
  });

  it('takes a fresh token that the other window stored meanwhile instead of exchanging', async () => {
    authStore.getState().setAccessToken('refused-token');
    await sessionStore.update({ cachedAccessToken: access, cachedTokenExpiry: exp * 1000 });
    expect(await refreshAccessToken()).toBe(access);
    expect(fetchMock).not.toHaveBeenCalled();
    expect(authStore.getState().accessToken).toBe(access);
  });

  it('rejects when the shell store fails', async () => {
    shell.failCredentials('no keyring');
    await expect(refreshAccessToken()).rejects.toBe('no keyring');
    shell.failCredentials(null);
    fetchMock.mockResolvedValueOnce(new Response(JSON.stringify({ accessToken: access, deviceToken: 'device-2' }), { status: 200 }));
    expect(await refreshAccessToken()).toBe(access);
  });
});
