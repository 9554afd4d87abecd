import { renderHook } from '@testing-library/react';
import { useTrackOnce, useAnalytics } from './usage';
import { authStore } from '../auth/authStore';
import { apiFetch } from './apiFetch';

vi.mock('./apiFetch', () => ({ apiFetch: vi.fn(async () => new Response('{}')) }));

const sentBodies = () => vi.mocked(apiFetch).mock.calls.map((c) => JSON.parse(String(c[2]?.body)));

beforeEach(() => {
  authStore.getState().reset();
  vi.mocked(apiFetch).mockClear();
});

describe('usage events', () => {
  it('tracks once per mount with the props of the latest render', () => {
    const { rerender } = renderHook(({ on, id }) => useTrackOnce('desktop_widget_opened', { calendarEventId: id }, on), {
      initialProps: { on: false, id: 'a' },
    });
    expect(apiFetch).not.toHaveBeenCalled();
    rerender({ on: true, id: 'b' });
    rerender({ on: false, id: 'c' });
    rerender({ on: true, id: 'd' });
    expect(sentBodies()).toEqual([{ type: 'track', eventName: 'desktop_widget_opened', props: { calendarEventId: 'b' }, context: { source: 'desktop' } }]);
  });

  it('sends the request with the store token and the context of the signed-in user', async () => {
    authStore.setState({ accessToken: 'T', orgId: 'org-1', user: { userId: 'u1', email: 'e', firstName: null, lastName: null } });
    const { result } = renderHook(() => useAnalytics());
    await result.current.track('desktop_app_opened');
    await result.current.page('meetings', { n: 1 });
    const [path, token, init] = vi.mocked(apiFetch).mock.calls[0];
    expect([path, token, init?.method]).toEqual(['/analytics/track', 'T', 'POST']);
    expect(init?.body).toBe('{"type":"track","eventName":"desktop_app_opened","context":{"source":"desktop","userId":"u1","orgId":"org-1"}}');
    expect(sentBodies()[1]).toEqual({ type: 'page', name: 'meetings', props: { n: 1 }, context: { source: 'desktop', userId: 'u1', orgId: 'org-1' } });
  });

  it('swallows a failed send', async () => {
    vi.mocked(apiFetch).mockRejectedValueOnce(new Error('API 401: /analytics/track — '));
    const { result } = renderHook(() => useAnalytics());
    await expect(result.current.track('x')).resolves.toBeUndefined();
  });
});
