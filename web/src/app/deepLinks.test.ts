import { renderHook, waitFor } from '@testing-library/react';
import { deepLinkPath, useDeepLinkNavigation } from './deepLinks';
import { installFakeShell, type FakeShell } from '../testing/fakeShell';

describe('deepLinkPath', () => {
  it.each([
    [['vantiro://live/abc?tab=summary'], '/live/abc?tab=summary'],
    [['vantiro-staging://live/abc'], '/live/abc'],
    [['vantiro://live/a%20b#x'], '/live/a%20b#x'],
    [['vantiro://live/evt_1/extra?q=1'], '/live/evt_1/extra?q=1'],
    [['vantiro://live/'], null],
    [['vantiro://live/?tab=x'], null],
    [['vantiro-Staging://live/abc'], null],
    [['vantiro-://live/abc'], null],
    [['Vantiro://live/abc'], null],
    [['https://live/abc'], null],
    [['https://app.vantiro.example/live/abc'], null],
    [['xvantiro://live/abc'], null],
    [['vantiro://meetings/abc'], null],
    [['https://x.example', 'vantiro://live/second'], '/live/second'],
    [['vantiro://live/first', 'vantiro://live/second'], '/live/first'],
    [[], null],
    ['vantiro://live/not-a-list', null],
    [[42, 'vantiro://live/x'], '/live/x'],
  ])('%j -> %s', (urls, path) => {
    expect(deepLinkPath(urls)).toBe(path);
  });
});

describe('useDeepLinkNavigation', () => {
  let shell: FakeShell;
  beforeEach(() => {
    shell = installFakeShell();
  });
  afterEach(() => shell.uninstall());

  it('navigates on deep links while mounted, and stops listening when unmounted', async () => {
    const navigate = vi.fn();
    const { unmount } = renderHook(() => useDeepLinkNavigation(navigate));
    await waitFor(() => expect(shell.callsOf('plugin:event|listen')).toEqual([{ event: 'deep-link://new-url' }]));
    shell.emit('deep-link://new-url', ['https://example.com', 'vantiro://live/abc?tab=summary']);
    shell.emit('deep-link://new-url', ['vantiro://live/']);
    expect(navigate.mock.calls).toEqual([['/live/abc?tab=summary']]);
    unmount();
    expect(shell.callsOf('plugin:event|unlisten')).toEqual([{ event: 'deep-link://new-url' }]);
    shell.emit('deep-link://new-url', ['vantiro://live/late']);
    expect(navigate).toHaveBeenCalledTimes(1);
  });

  it('ends a subscription that arrives after unmount', async () => {
    let confirm!: () => void;
    shell.on('plugin:event|listen', () => new Promise<null>((r) => (confirm = () => r(null))));
    const navigate = vi.fn();
    const { unmount } = renderHook(() => useDeepLinkNavigation(navigate));
    await waitFor(() => expect(confirm).toBeDefined());
    unmount();
    confirm();
    await waitFor(() => expect(shell.callsOf('plugin:event|unlisten')).toHaveLength(1));
    shell.emit('deep-link://new-url', ['vantiro://live/abc']);
    expect(navigate).not.toHaveBeenCalled();
  });

  it('follows nothing when the subscription fails', async () => {
    shell.on('plugin:event|listen', () => {
      throw 'Command plugin:event|listen not allowed by ACL';
    });
    const navigate = vi.fn();
    renderHook(() => useDeepLinkNavigation(navigate));
    await new Promise((r) => setTimeout(r, 20));
    shell.emit('deep-link://new-url', ['vantiro://live/abc']);
    expect(navigate).not.toHaveBeenCalled();
  });
});
