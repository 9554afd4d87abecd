import { afterEach, describe, expect, it, vi } from 'vitest';
import { installShellTransport, takeShellHandover } from './shellTransport';
import { invoke, setTransport, windowLabel } from './bridge';
import { emit, listen, resetListenersForTests } from './events';
import { currentWindow } from './window';
import { onOpenUrl } from './deepLink';

// A stand-in for the native side behind the shell's document-start script: commands
// answer with JSON text or fail with an Error, events go to the registered sinks.
function fakeNative(commands: Record<string, (args: any) => unknown>) {
  const sinks: ((event: string, payload: unknown) => void)[] = [];
  const calls: { cmd: string; args: any }[] = [];
  const handover = {
    label: 'widget',
    invoke(cmd: string, args: unknown) {
      calls.push({ cmd, args });
      const h = commands[cmd];
      if (!h) return Promise.reject(new Error(`Command ${cmd} not found`));
      try {
        return Promise.resolve(JSON.stringify(h(args) ?? null)).then((text) => JSON.parse(text));
      } catch (e) {
        return Promise.reject(e instanceof Error ? e : String(e));
      }
    },
    onEvent(sink: (event: string, payload: unknown) => void) {
      sinks.push(sink);
    },
  };
  const page = { __vtrShell: handover } as Record<string, unknown>;
  return { page, calls, deliver: (event: string, payload: unknown = null) => sinks.forEach((s) => s(event, payload)) };
}

const ok = () => null;

afterEach(() => {
  setTransport(null);
  resetListenersForTests();
});

describe('shell transport', () => {
  it('takes the hand-over once and removes it', () => {
    const native = fakeNative({});
    expect(installShellTransport(native.page)).toBe(true);
    expect('__vtrShell' in native.page).toBe(false);
    expect(windowLabel()).toBe('widget');
    expect(takeShellHandover({})).toBeNull();
    expect(takeShellHandover({ __vtrShell: { label: 'x' } })).toBeNull(); // not a transport
  });

  it('resolves with the reply and rejects with the plain error string', async () => {
    const native = fakeNative({
      echo: (a) => a,
      fail: () => {
        throw new Error('Command plugin:window|hide not allowed by ACL');
      },
    });
    installShellTransport(native.page);
    await expect(invoke('echo', { s: 'ü \u2028 </script>' })).resolves.toEqual({ s: 'ü \u2028 </script>' });
    await expect(invoke('nope')).rejects.toBe('Command nope not found');
    await expect(invoke('fail')).rejects.toBe('Command plugin:window|hide not allowed by ACL');
  });

  it('rejects when there is no shell', async () => {
    await expect(invoke('echo')).rejects.toBe('shell bridge not available');
    expect(windowLabel()).toBeNull();
  });
});

describe('events over the transport', () => {
  it('listens, delivers by name and unlistens once the last handler goes', async () => {
    const native = fakeNative({ 'plugin:event|listen': ok, 'plugin:event|unlisten': ok, 'plugin:event|emit': ok });
    installShellTransport(native.page);
    const a = vi.fn();
    const b = vi.fn(() => {
      throw new Error('listener bug');
    });
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    const offA = await listen('widget:navigate', a);
    const offB = await listen('widget:navigate', b);
    native.deliver('widget:navigate', { calendarEventId: 'c1' });
    native.deliver('other', 1);
    expect(a).toHaveBeenCalledWith({ event: 'widget:navigate', payload: { calendarEventId: 'c1' } });
    expect(a).toHaveBeenCalledTimes(1);
    expect(errors).toHaveBeenCalled(); // b threw; a still got the event
    offA();
    offA();
    expect(native.calls.filter((c) => c.cmd === 'plugin:event|unlisten')).toHaveLength(0);
    offB();
    expect(native.calls.filter((c) => c.cmd === 'plugin:event|unlisten')).toEqual([
      { cmd: 'plugin:event|unlisten', args: { event: 'widget:navigate' } },
    ]);
    native.deliver('widget:navigate', {});
    expect(a).toHaveBeenCalledTimes(1);
    await emit('widget:ready');
    expect(native.calls.at(-1)).toEqual({ cmd: 'plugin:event|emit', args: { event: 'widget:ready', payload: null } });
    errors.mockRestore();
  });

  it('a refused registration rejects with the string and keeps no handler', async () => {
    const native = fakeNative({});
    installShellTransport(native.page);
    const h = vi.fn();
    await expect(listen('x', h)).rejects.toBe('Command plugin:event|listen not found');
    native.deliver('x', 1);
    expect(h).not.toHaveBeenCalled();
  });
});

describe('window and deep links', () => {
  it('sends the window operations in the shell shapes and hears the window events', async () => {
    const native = fakeNative({
      'plugin:window|set_size': ok,
      'plugin:window|set_max_size': ok,
      'plugin:window|start_resize_dragging': ok,
      'plugin:window|inner_size': () => ({ width: 920, height: 480 }),
      'plugin:event|listen': ok,
      'plugin:event|unlisten': ok,
    });
    installShellTransport(native.page);
    await currentWindow.setSize({ width: 350, height: 240 });
    await currentWindow.setMaxSize(null);
    await currentWindow.startResizeDragging('SouthEast');
    await expect(currentWindow.innerSize()).resolves.toEqual({ width: 920, height: 480 });
    expect(native.calls.slice(0, 3).map((c) => [c.cmd, c.args])).toEqual([
      ['plugin:window|set_size', { value: { Logical: { width: 350, height: 240 } } }],
      ['plugin:window|set_max_size', { value: null }],
      ['plugin:window|start_resize_dragging', { value: 'SouthEast' }],
    ]);
    const sizes: unknown[] = [];
    const off = await currentWindow.onResized((s) => sizes.push(s));
    native.deliver('window://resized', { width: 700, height: 500 });
    off();
    expect(sizes).toEqual([{ width: 700, height: 500 }]);
  });

  it('hands deep-link deliveries over as lists of strings', async () => {
    const native = fakeNative({ 'plugin:event|listen': ok });
    installShellTransport(native.page);
    const got: string[][] = [];
    await onOpenUrl((urls) => got.push(urls));
    native.deliver('deep-link://new-url', ['vantiro://live/abc', 5]);
    native.deliver('deep-link://new-url', 'not a list');
    expect(got).toEqual([['vantiro://live/abc'], []]);
  });
});
