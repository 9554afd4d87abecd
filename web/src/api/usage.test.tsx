// Usage events through the real API client to a fetch-level fake of the service.
import { renderHook } from '@testing-library/react';
import { useTrackOnce, useAnalytics } from './usage';
import { authStore } from '../auth/authStore';
import { installFakeService, type FakeService } from '../testing/fakeService';

let service: FakeService;
const sentBodies = () => service.requestsTo('/analytics/track').map((r) => JSON.parse(String(r.body)));

beforeEach(() => {
  authStore.getState().reset();
  service = installFakeService({ '/analytics/track': {} });
});

describe('usage events', () => {
  it('tracks once per mount with the props of the latest render', async () => {
    const { rerender } = renderHook(({ on, id }) => useTrackOnce('desktop_widget_opened', { calendarEventId: id }, on), {
      initialProps: { on: false, id: 'a' },
    });
    rerender({ on: true, id: 'b' });
    rerender({ on: false, id: 'c' });
    rerender({ on: true, id: 'd' });
    await vi.waitFor(() => expect(service.requests).toHaveLength(1));
    expect(sentBodies()).toEqual([{ type: 'track', eventName: 'desktop_widget_opened', props: { calendarEventId: 'b' }, context: { source: 'desktop' } }]);
  });

  it('sends the request with the store token and the context of the signed-in user', async () => {
    authStore.setState({ accessToken: 'T', orgId: 'org-1', user: { userId: 'u1', email: 'e', firstName: null, lastName: null } });
    const { result } = renderHook(() => useAnalytics());
    await result.current.track('desktop_app_opened');
    await result.current.page('meetings', { n: 1 });
    const [first] = service.requests;
    expect([first.method, first.path, first.headers.get('Authorization')]).toEqual(['POST', '/analytics/track', 'Bearer T']);
    expect(first.body).toBe('{"type":"track","eventName":"desktop_app_opened","context":{"source":"desktop","userId":"u1","orgId":"org-1"}}');
    expect(sentBodies()[1]).toEqual({ type: 'page', name: 'meetings', props: { n: 1 }, context: { source: 'desktop', userId: 'u1', orgId: 'org-1' } });
  });

  it('swallows a failed send', async () => {
    service.answer('/analytics/track', new TypeError('Load failed'));
    const { result } = renderHook(() => useAnalytics());
    await expect(result.current.track('x')).resolves.toBeUndefined();
    expect(service.requests).toHaveLength(1);
  });
});
