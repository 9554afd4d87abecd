import { act, renderHook, waitFor } from '@testing-library/react';
import { beginSessionRead } from './startupRead';
import { useAuthProvider } from './useAuthProvider';
import { authStore } from './authStore';
import { resetRefreshForTests } from './refreshAccessToken';
import { emptyRecord, sessionStore } from './sessionStore';
import { fakeJwt, installRecordShell, type RecordShell } from '../testing/recordShell';
import { API_ORIGIN } from '../config';

vi.mock('../analytics/reports', () => ({ reportException: vi.fn() }));

const USER_ID = 'usr_demo_4f7a2c91e0';
const hour = () => Math.floor(Date.now() / 1000) + 3600;

describe('useAuthProvider', () => {
  let shell: RecordShell;
  const fetchMock = vi.fn();
  const output: string[] = [];

  const exchangeAnswer = (accessToken: string, deviceToken: string) =>
    new Response(JSON.stringify({ accessToken, deviceToken }), { status: 200 });

  beforeEach(() => {
    shell = installRecordShell();
    shell.on('plugin:notification|is_permission_granted', () => false);
    shell.on('plugin:notification|request_permission', () => 'granted');
    resetRefreshForTests();
    authStore.getState().reset();
    vi.stubGlobal('fetch', fetchMock);
    fetchMock.mockReset();
    output.length = 0;
    for (const level of ['log', 'warn', 'error'] as const) {
      vi.spyOn(console, level).mockImplementation((...args: unknown[]) => void output.push(args.map(String).join(' ')));
    }
  });
  afterEach(() => {
    vi.useRealTimers();
    vi.unstubAllGlobals();
    vi.restoreAllMocks();
    shell.uninstall();
  });

  async function signedInRecord(opts: { cached?: string | null; expiry?: number | null } = {}) {
    await sessionStore.update({
      userId: USER_ID,
      cachedAccessToken: opts.cached ?? null,
      cachedTokenExpiry: opts.expiry ?? null,
      user: { userId: USER_ID, email: 'd@x.test', firstName: 'Dana', lastName: null },
      workspaces: [{ organizationId: 'org-1', name: 'One', slug: null, roleTitle: 'Rep' }],
      orgId: 'org-1',
    });
    await sessionStore.setDeviceToken('dvt_device_token_one', API_ORIGIN);
  }

  it('decides from the read begun with the page, and reads afresh after it', async () => {
    const cached = fakeJwt({ exp: hour() });
    await signedInRecord({ cached, expiry: hour() * 1000 });
    const before = shell.callsOf('plugin:credentials|get').length;
    beginSessionRead();
    beginSessionRead();
    const first = renderHook(() => useAuthProvider());
    await waitFor(() => expect(first.result.current).toMatchObject({ isLoggedIn: true, accessToken: cached }));
    // One read of both tokens, however often begun.
    expect(shell.callsOf('plugin:credentials|get').length - before).toBe(2);
    first.unmount();

    // Taken once: a later start reads the record as it is then.
    await sessionStore.clear();
    const second = renderHook(() => useAuthProvider());
    await waitFor(() => expect(second.result.current).toMatchObject({ loading: false, isLoggedIn: false }));
  });

  it('starts signed in from a fresh cached token without asking the service', async () => {
    const cached = fakeJwt({ exp: hour() });
    await signedInRecord({ cached, expiry: hour() * 1000 });
    const { result } = renderHook(() => useAuthProvider());
    expect(result.current).toMatchObject({ loading: true, isLoggedIn: false, accessToken: null });
    await waitFor(() => expect(result.current).toMatchObject({ loading: false, isLoggedIn: true, accessToken: cached }));
    expect(fetchMock).not.toHaveBeenCalled();
    expect(authStore.getState()).toMatchObject({ accessToken: cached, orgId: 'org-1', bootstrapped: true });
    expect(authStore.getState().user?.userId).toBe(USER_ID);
    expect(output).toContain('[auth:step1] action=use-cached userId=usr_demo hasToken=true hasCached=true');
  });

  it('exchanges the device token, rotates it, and never logs a whole token', async () => {
    const access = fakeJwt({ exp: hour(), sub: USER_ID });
    await signedInRecord({ cached: 'stale-token', expiry: Date.now() + 30_000 });
    fetchMock.mockResolvedValueOnce(exchangeAnswer(access, 'dvt_device_token_two'));
    const { result } = renderHook(() => useAuthProvider());
    await waitFor(() => expect(result.current.isLoggedIn).toBe(true));
    expect(result.current.accessToken).toBe(access);
    const record = await sessionStore.read();
    expect(record.deviceToken).toBe('dvt_device_token_two');
    expect(record.cachedAccessToken).toBe(access);
    expect(output).toContain('[auth:step1] action=exchange userId=usr_demo hasToken=true hasCached=true');
    expect(output).toContain(`[auth:step1] exchange result: SUCCESS token=${access.slice(0, 20)}…`);
    const all = output.join('\n');
    for (const secret of [access, 'dvt_device_token_one', 'dvt_device_token_two', USER_ID]) expect(all).not.toContain(secret);
    // Signed in: the notification permission is checked and requested.
    await waitFor(() => expect(shell.callsOf('plugin:notification|request_permission')).toHaveLength(1));
  });

  it.each([
    ['an empty record', async () => {}],
    ['a device token for another service host', async () => {
      await sessionStore.update({ userId: USER_ID });
      await sessionStore.setDeviceToken('dvt_x', 'https://other.example');
    }],
  ])('falls through to signed out with %s', async (_n, arrange) => {
    await arrange();
    const { result } = renderHook(() => useAuthProvider());
    await waitFor(() => expect(result.current).toMatchObject({ loading: false, isLoggedIn: false, accessToken: null }));
    expect(fetchMock).not.toHaveBeenCalled();
    expect(output).toContain('[auth:step1] fell through → no session, show login');
  });

  it('signs out when the exchange fails, keeping the device token for the next try', async () => {
    await signedInRecord();
    fetchMock.mockResolvedValueOnce(new Response('oops', { status: 500 }));
    const { result } = renderHook(() => useAuthProvider());
    await waitFor(() => expect(result.current).toMatchObject({ loading: false, isLoggedIn: false }));
    expect((await sessionStore.read()).deviceToken).toBe('dvt_device_token_one');
  });

  it('shows the sign-in page after 8 s of a slow exchange and signs in when it answers', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    await signedInRecord();
    let answer!: (r: Response) => void;
    fetchMock.mockReturnValueOnce(new Promise<Response>((r) => (answer = r)));
    const { result } = renderHook(() => useAuthProvider());
    await waitFor(() => expect(fetchMock).toHaveBeenCalled());
    await act(async () => void vi.advanceTimersByTime(7_900));
    expect(result.current.loading).toBe(true);
    await act(async () => void vi.advanceTimersByTime(200));
    expect(result.current).toMatchObject({ loading: false, isLoggedIn: false });
    const access = fakeJwt({ exp: hour() });
    await act(async () => answer(exchangeAnswer(access, 'dvt_two')));
    await waitFor(() => expect(result.current).toMatchObject({ isLoggedIn: true, accessToken: access }));
  });

  it('stays loading until the cap when the credential store fails', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    shell.failCredentials('The keyring is locked');
    const { result } = renderHook(() => useAuthProvider());
    await act(async () => void vi.advanceTimersByTime(7_000));
    expect(result.current.loading).toBe(true);
    await act(async () => void vi.advanceTimersByTime(1_100));
    expect(result.current).toMatchObject({ loading: false, isLoggedIn: false });
  });

  it('logs out when a refresh finds the device token revoked', async () => {
    const cached = fakeJwt({ exp: hour() });
    await signedInRecord({ cached, expiry: hour() * 1000 });
    const { result } = renderHook(() => useAuthProvider());
    await waitFor(() => expect(result.current.isLoggedIn).toBe(true));

    // The record's token goes stale; the next focus refreshes and the service says revoked.
    await sessionStore.update({ cachedTokenExpiry: Date.now() - 1 });
    fetchMock.mockResolvedValueOnce(new Response('{"message":"device_token_revoked"}', { status: 401 }));
    act(() => void window.dispatchEvent(new Event('focus')));
    await waitFor(() => expect(result.current).toMatchObject({ isLoggedIn: false, loading: false, accessToken: null }));
    expect(output).toContain('[auth:watcher] authStore.accessToken cleared while session was established → forcing logout');
    expect(await sessionStore.read()).toEqual(emptyRecord());
  });

  it('refreshes on focus, online and visibility changes only when the token is stale', async () => {
    const cached = fakeJwt({ exp: hour() });
    await signedInRecord({ cached, expiry: hour() * 1000 });
    const { result } = renderHook(() => useAuthProvider());
    await waitFor(() => expect(result.current.isLoggedIn).toBe(true));

    act(() => void window.dispatchEvent(new Event('online')));
    await new Promise((r) => setTimeout(r, 20));
    expect(fetchMock).not.toHaveBeenCalled();

    await sessionStore.update({ cachedTokenExpiry: 0 });
    const renewed = fakeJwt({ exp: hour(), n: 2 });
    fetchMock.mockResolvedValueOnce(exchangeAnswer(renewed, 'dvt_two'));
    act(() => void document.dispatchEvent(new Event('visibilitychange')));
    await waitFor(() => expect(result.current.accessToken).toBe(renewed));
    expect(fetchMock).toHaveBeenCalledTimes(1);
  });

  it('sign-out resets the store and empties the record', async () => {
    const cached = fakeJwt({ exp: hour() });
    await signedInRecord({ cached, expiry: hour() * 1000 });
    const { result } = renderHook(() => useAuthProvider());
    await waitFor(() => expect(result.current.isLoggedIn).toBe(true));
    await act(() => result.current.signOut());
    expect(result.current).toMatchObject({ isLoggedIn: false, loading: false, accessToken: null });
    expect(authStore.getState()).toMatchObject({ accessToken: null, user: null, orgId: null, workspaces: [], bootstrapped: false });
    expect(await sessionStore.read()).toEqual(emptyRecord());
    expect(shell.secrets.size).toBe(0);
    expect(output.join('\n')).not.toContain('forcing logout');
  });
});
