import { apiFetch } from './apiFetch';
import { API_ORIGIN } from './config';
import { reportException } from '../analytics/reports';
import { refreshAccessToken } from '../auth/refreshAccessToken';

vi.mock('../analytics/reports', () => ({ reportException: vi.fn() }));
vi.mock('../auth/refreshAccessToken', () => ({ refreshAccessToken: vi.fn() }));

describe('apiFetch', () => {
  const fetchMock = vi.fn();
  beforeEach(() => {
    vi.stubGlobal('fetch', fetchMock);
    fetchMock.mockReset();
    vi.mocked(reportException).mockClear();
    vi.mocked(refreshAccessToken).mockReset();
  });
  afterEach(() => vi.unstubAllGlobals());

  const reply = (status: number, body = '') => new Response(body, { status });
  const sentHeaders = (i: number) => Object.fromEntries((fetchMock.mock.calls[i][1].headers as Headers).entries());

  it('sends the origin-prefixed path with the three headers; given headers win', async () => {
    fetchMock.mockResolvedValue(reply(200, '{}'));
    await apiFetch('/workspaces', 'T');
    expect(fetchMock.mock.calls[0][0]).toBe(`${API_ORIGIN}/workspaces`);
    expect(fetchMock.mock.calls[0][1].method).toBeUndefined();
    expect(sentHeaders(0)).toEqual({ 'content-type': 'application/json', authorization: 'Bearer T', 'x-vantiro-source': 'desktop' });

    await apiFetch('/usage?organizationId=a b', '', { method: 'POST', body: '{}', headers: { 'Content-Type': 'text/plain' } });
    expect(fetchMock.mock.calls[1][0]).toBe(`${API_ORIGIN}/usage?organizationId=a b`);
    expect(fetchMock.mock.calls[1][1]).toMatchObject({ method: 'POST', body: '{}' });
    // Header values are trimmed by fetch itself: an empty token goes out as "Bearer".
    expect(sentHeaders(1)).toEqual({ 'content-type': 'text/plain', authorization: 'Bearer', 'x-vantiro-source': 'desktop' });
  });

  it('renews once on a 401 and repeats with the new token', async () => {
    fetchMock.mockResolvedValueOnce(reply(401)).mockResolvedValueOnce(reply(200, '{"ok":true}'));
    vi.mocked(refreshAccessToken).mockResolvedValueOnce('NEW');
    const res = await apiFetch('/auth/me', 'OLD');
    expect(await res.json()).toEqual({ ok: true });
    expect(sentHeaders(1).authorization).toBe('Bearer NEW');
    expect(reportException).not.toHaveBeenCalled();
  });

  it.each([
    ['the refresh gives null', [reply(401, 'denied')], null, false, 1],
    ['the repeat is refused again', [reply(401, 'x'), reply(401, 'denied')], 'NEW', true, 2],
  ])('fails with the final 401 when %s', async (_n, replies, token, retried, sends) => {
    for (const r of replies) fetchMock.mockResolvedValueOnce(r);
    vi.mocked(refreshAccessToken).mockResolvedValueOnce(token);
    await expect(apiFetch('/auth/me', 'OLD')).rejects.toThrow('API 401: /auth/me — denied');
    expect(refreshAccessToken).toHaveBeenCalledTimes(1);
    expect(fetchMock).toHaveBeenCalledTimes(sends);
    expect(reportException).toHaveBeenCalledTimes(1);
    expect(vi.mocked(reportException).mock.calls[0][1]).toEqual({
      source: 'api',
      path: '/auth/me',
      status: 401,
      method: 'GET',
      response_body: 'denied',
      retried_after_401: retried,
    });
  });

  it('puts the whole body in the error and its first 500 characters in the report', async () => {
    const body = 'x'.repeat(1500) + 'y'.repeat(500);
    fetchMock.mockResolvedValueOnce(reply(500, body));
    const err = await apiFetch('/live-session/history?organizationId=o', 'T', { method: 'POST' }).catch((e) => e);
    expect(err).toBeInstanceOf(Error);
    expect(err.message).toBe(`API 500: /live-session/history?organizationId=o — ${body}`);
    const [reported, props] = vi.mocked(reportException).mock.calls[0];
    expect(reported).toBe(err);
    expect(props).toMatchObject({ status: 500, method: 'POST', response_body: 'x'.repeat(500), retried_after_401: false });
    expect(refreshAccessToken).not.toHaveBeenCalled();
  });

  it('reports and rethrows a transport error unchanged, without a refresh', async () => {
    const failure = new TypeError('Load failed');
    fetchMock.mockRejectedValueOnce(failure);
    await expect(apiFetch('/usage?organizationId=o', 'T')).rejects.toBe(failure);
    expect(reportException).toHaveBeenCalledWith(failure, {
      source: 'api',
      path: '/usage?organizationId=o',
      status: 0,
      network_error: true,
      method: 'GET',
    });
    expect(refreshAccessToken).not.toHaveBeenCalled();
  });

  it('treats a failing refresh as a transport failure', async () => {
    fetchMock.mockResolvedValueOnce(reply(401));
    vi.mocked(refreshAccessToken).mockRejectedValueOnce('store failed');
    await expect(apiFetch('/auth/me', 'T')).rejects.toBe('store failed');
    expect(vi.mocked(reportException).mock.calls[0][1]).toMatchObject({ status: 0, network_error: true });
  });
});
