import { exchangeDeviceToken } from './deviceToken';
import { reportException } from '../analytics/reports';

vi.mock('../analytics/reports', () => ({ reportException: vi.fn() }));

describe('exchangeDeviceToken', () => {
  const fetchMock = vi.fn();
  beforeEach(() => {
    vi.stubGlobal('fetch', fetchMock);
    fetchMock.mockReset();
    vi.mocked(reportException).mockClear();
    vi.spyOn(console, 'log').mockImplementation(() => {});
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    vi.spyOn(console, 'error').mockImplementation(() => {});
  });
  afterEach(() => {
    vi.unstubAllGlobals();
    vi.restoreAllMocks();
  });

  const answer = (status: number, body: string) => fetchMock.mockResolvedValueOnce(new Response(body, { status }));

  it('posts the user id and device token, without a bearer, and logs only cut values', async () => {
    answer(200, JSON.stringify({ accessToken: 'eyJhbGciOiJIUzI1NiJ9.payload-part.signature', deviceToken: 'new-device-token-xyz' }));
    const result = await exchangeDeviceToken('https://api.test', 'user-1234567890', 'device-token-abcdef');
    expect(result).toEqual({ ok: true, accessToken: 'eyJhbGciOiJIUzI1NiJ9.payload-part.signature', deviceToken: 'new-device-token-xyz' });

    const [url, init] = fetchMock.mock.calls[0];
    expect(url).toBe('https://api.test/auth/device/token');
    expect(init.method).toBe('POST');
    expect(init.headers).toEqual({ 'Content-Type': 'application/json' });
    expect(init.body).toBe('{"userId":"user-1234567890","deviceToken":"device-token-abcdef"}');

    const lines = vi.mocked(console.log).mock.calls.map((c) => c.join(' '));
    expect(lines).toEqual([
      '[auth:exchange] userId=user-123… token=device-t… → POST https://api.test/auth/device/token',
      '[auth:exchange] userId=user-123… token=device-t… ← HTTP 200',
      '[auth:exchange] userId=user-123… token=device-t… ✓ got accessToken (eyJhbGciOiJIUzI1NiJ9…)',
    ]);
    expect(lines.join('\n')).not.toContain('device-token-abcdef');
    expect(reportException).not.toHaveBeenCalled();
  });

  it.each([
    [
      '401 with a device_token_ message',
      () => answer(401, '{"message":"device_token_revoked"}'),
      { ok: false, revoked: true },
      'device token exchange 401: device_token_revoked',
      { source: 'auth', auth_stage: 'exchange', status: 401, revoked: true },
    ],
    [
      '401 with another message',
      () => answer(401, '{"message":"expired"}'),
      { ok: false, revoked: false },
      'device token exchange 401: expired',
      { source: 'auth', auth_stage: 'exchange', status: 401, revoked: false },
    ],
    [
      '401 without a JSON body',
      () => answer(401, '<html>nope</html>'),
      { ok: false, revoked: false },
      'device token exchange 401: no message',
      { source: 'auth', auth_stage: 'exchange', status: 401, revoked: false },
    ],
    [
      '500',
      () => answer(500, 'boom'),
      { ok: false, revoked: false },
      'device token exchange failed: HTTP 500',
      { source: 'auth', auth_stage: 'exchange', status: 500 },
    ],
    [
      '200 without deviceToken',
      () => answer(200, '{"accessToken":"a","extra":1}'),
      { ok: false, revoked: false },
      'device token exchange returned an incomplete body',
      { source: 'auth', auth_stage: 'exchange', status: 200, body_keys: ['accessToken', 'extra'] },
    ],
    [
      '200 with an empty accessToken',
      () => answer(200, '{"accessToken":"","deviceToken":"d"}'),
      { ok: false, revoked: false },
      'device token exchange returned an incomplete body',
      { source: 'auth', auth_stage: 'exchange', status: 200, body_keys: ['accessToken', 'deviceToken'] },
    ],
  ])('%s', async (_n, arrange, expected, reportText, props) => {
    arrange();
    expect(await exchangeDeviceToken('https://api.test', 'u', 'd')).toEqual(expected);
    expect(reportException).toHaveBeenCalledTimes(1);
    expect(reportException).toHaveBeenCalledWith(reportText, props);
  });

  it.each([
    ['no connection', () => fetchMock.mockRejectedValueOnce(new TypeError('Load failed'))],
    ['a 2xx body that is not JSON', () => answer(200, 'not json')],
  ])('%s: never throws, reports a network error', async (_n, arrange) => {
    arrange();
    expect(await exchangeDeviceToken('https://api.test', 'u', 'd')).toEqual({ ok: false, revoked: false });
    expect(reportException).toHaveBeenCalledWith(expect.any(Error), {
      source: 'auth',
      auth_stage: 'exchange',
      status: 0,
      network_error: true,
    });
  });
});
