import { act, renderHook, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { API_ORIGIN } from '../api';
import { installFakeShell, type FakeShell } from '../testing/fakeShell';
import { reportException, resetReportOnce } from '../analytics';
import { useMeetingStartingAutoOpen } from './useMeetingStartingAutoOpen';
import { useNotificationIntents, type NotificationIntent } from './useNotificationIntents';
import { STREAM_OUTAGE_KEY, useNotificationStream } from './useNotificationStream';

vi.mock('../analytics', async (original) => ({
  ...(await original<typeof import('../analytics')>()),
  reportException: vi.fn(),
}));

let shell: FakeShell;
const commands = () => shell.calls.map((c) => c.cmd).filter((c) => !c.startsWith('plugin:'));
const listening = (event: string) => shell.callsOf('plugin:event|listen').some((a) => a.event === event);

beforeEach(() => {
  shell = installFakeShell();
  shell.on('start_notification_stream', () => null);
  shell.on('stop_notification_stream', () => null);
  shell.on('open_widget_window', () => null);
  // The widget opens at the size the user gave it last.
  window.localStorage.setItem('widget-expanded-size', JSON.stringify({ w: 520, h: 300, manualH: true }));
  vi.spyOn(console, 'log').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});
afterEach(() => {
  window.localStorage.clear();
  shell.uninstall();
  vi.restoreAllMocks();
  vi.mocked(reportException).mockClear();
  resetReportOnce(STREAM_OUTAGE_KEY);
});

describe('useNotificationStream', () => {
  it('starts with each token, without a stop between, and stops when the token goes', async () => {
    const { rerender } = renderHook(({ token }) => useNotificationStream(token), { initialProps: { token: 'tok-1' as string | null } });
    rerender({ token: 'tok-2' });
    rerender({ token: '' });
    rerender({ token: null });
    await waitFor(() => expect(commands()).toHaveLength(3));
    expect(shell.calls.filter((c) => !c.cmd.startsWith('plugin:'))).toEqual([
      { cmd: 'start_notification_stream', args: { baseUrl: API_ORIGIN, token: 'tok-1' } },
      { cmd: 'start_notification_stream', args: { baseUrl: API_ORIGIN, token: 'tok-2' } },
      { cmd: 'stop_notification_stream', args: {} },
    ]);
  });

  it('mounted without a token only stops; a rejected start warns', async () => {
    renderHook(() => useNotificationStream(null));
    await waitFor(() => expect(commands()).toEqual(['stop_notification_stream']));
    shell.on('start_notification_stream', () => {
      throw 'not allowed';
    });
    renderHook(() => useNotificationStream('tok'));
    await waitFor(() => expect(console.warn).toHaveBeenCalledWith('[notify] start_notification_stream failed:', 'not allowed'));
  });

  it('reports a failing stream once per outage', async () => {
    renderHook(() => useNotificationStream('tok'));
    await waitFor(() => expect(listening('notification:stream:open')).toBe(true));
    act(() => {
      shell.emit('notification:stream:error', { kind: 'transport', detail: 'status 503 Service Unavailable' });
      shell.emit('notification:stream:error', { kind: 'transport', detail: 'again' });
      shell.emit('notification:stream:open');
      shell.emit('notification:stream:error', { kind: 'unauthorized', detail: 'stream returned 401' });
    });
    const calls = vi.mocked(reportException).mock.calls;
    expect(calls.map(([e, p]) => [(e as Error).message, p])).toEqual([
      ['notification stream transport: status 503 Service Unavailable', { source: 'notification-stream', kind: 'transport' }],
      ['notification stream unauthorized: stream returned 401', { source: 'notification-stream', kind: 'unauthorized' }],
    ]);
  });
});

describe('useNotificationIntents', () => {
  const intent = (id: string, action: NotificationIntent['action'], calendarEventId = `evt-${id}`) => ({
    notificationId: id,
    action,
    calendarEventId,
    clickedAtMs: 1,
  });

  it('drains at mount and on each intent event, opening the widget before navigating', async () => {
    const order: string[] = [];
    const navigate = vi.fn((to: string) => order.push(`navigate ${to}`));
    let release!: () => void;
    shell.on('open_widget_window', (a) => {
      order.push(`widget ${a.calendarEventId} ${a.width}x${a.height}`);
      return new Promise<null>((r) => (release = () => r(null)));
    });
    const answers: unknown[][] = [[], [intent('a', 'open-widget'), intent('b', 'open-analysis', 'evt/b?x')], [intent('c', 'open-analysis'), intent('d', 'open-analysis')]];
    shell.on('drain_notification_intents', () => answers.shift() ?? []);
    renderHook(() => useNotificationIntents(navigate as never));
    await waitFor(() => expect(listening('notification:intent-available')).toBe(true));
    expect(console.log).not.toHaveBeenCalled();

    act(() => shell.emit('notification:intent-available'));
    await waitFor(() => expect(order).toEqual(['widget evt-a 520x300']));
    await act(async () => release());
    await waitFor(() => expect(order).toEqual(['widget evt-a 520x300', 'navigate /live/evt%2Fb%3Fx?tab=analysis']));

    act(() => shell.emit('notification:intent-available'));
    await waitFor(() => expect(navigate).toHaveBeenCalledTimes(3));
    expect(navigate.mock.calls.at(-1)).toEqual(['/live/evt-d?tab=analysis']);
    expect(console.log).toHaveBeenCalledWith('[notify] acting on intent:', 'a', 'open-widget');
  });

  it('a failing widget or drain warns and the other intents are still acted on', async () => {
    const navigate = vi.fn();
    shell.on('open_widget_window', () => {
      throw 'no window';
    });
    shell.on('drain_notification_intents', () => [intent('a', 'open-widget'), intent('b', 'open-analysis')]);
    renderHook(() => useNotificationIntents(navigate));
    await waitFor(() => expect(navigate).toHaveBeenCalledWith('/live/evt-b?tab=analysis'));
    expect(console.warn).toHaveBeenCalledWith('[notify] open_widget_window failed:', 'no window');

    shell.on('drain_notification_intents', () => {
      throw 'broken';
    });
    renderHook(() => useNotificationIntents(vi.fn()));
    await waitFor(() => expect(console.warn).toHaveBeenCalledWith('[notify] drain_notification_intents failed:', 'broken'));
  });
});

describe('useMeetingStartingAutoOpen', () => {
  it('loads the preference and opens the widget only while it is on, with the latest value', async () => {
    const load = vi.fn(async () => {});
    const { rerender } = renderHook(({ enabled }) => useMeetingStartingAutoOpen(enabled, load), { initialProps: { enabled: false } });
    await waitFor(() => expect(listening('notification:meeting-starting')).toBe(true));
    expect(load).toHaveBeenCalledTimes(1);

    act(() => shell.emit('notification:meeting-starting', { calendarEventId: 'evt-1' }));
    rerender({ enabled: true });
    act(() => {
      shell.emit('notification:meeting-starting', {});
      shell.emit('notification:meeting-starting', { calendarEventId: '' });
      shell.emit('notification:meeting-starting', { calendarEventId: 'evt-2' });
    });
    await waitFor(() => expect(shell.callsOf('open_widget_window')).toEqual([{ calendarEventId: 'evt-2', width: 520, height: 300 }]));
  });
});
