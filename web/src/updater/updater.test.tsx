import { MantineProvider } from '@mantine/core';
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { I18nextProvider } from 'react-i18next';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { i18n } from '../i18n';
import { appTheme } from '../ui/theme';
import '../testing/kit';
import { installUpdateShell, type UpdateShell } from '../testing/updater';
import { beginStartupInstall, installPendingUpdate, StartupUpdateGate, UpdateBanner, updaterStore, useUpdateScheduler, type UpdaterState } from './index';

const reports = vi.hoisted(() => [] as [unknown, Record<string, unknown>][]);
vi.mock('../analytics/reports', () => ({ reportException: (e: unknown, p: Record<string, unknown>) => reports.push([e, p]) }));

let shell: UpdateShell;
const state = () => updaterStore.getState();
const flush = () => act(() => new Promise((r) => setTimeout(r, 0)));
const offer = (version = '0.9.0', rid = 1) => ({ rid, currentVersion: '0.8.3', version, date: null, body: null, rawJson: {} });

beforeEach(() => {
  reports.length = 0;
  shell = installUpdateShell();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  shell.uninstall();
});

describe('updaterStore transitions', () => {
  type Case = {
    name: string;
    from?: Partial<UpdaterState>;
    setup?: (s: UpdateShell) => void;
    act: (s: UpdaterState) => Promise<void> | void;
    expect: Partial<UpdaterState>;
    report?: Record<string, unknown>;
  };
  const cases: Case[] = [
    { name: 'idle, check, no update → idle', act: (s) => s.check(), expect: { phase: 'idle', version: null, update: null } },
    { name: 'check, offer, live meeting → deferred', from: { liveSessionActive: true }, setup: (s) => (s.feed = '0.9.0'), act: (s) => s.check(), expect: { phase: 'deferred', version: '0.9.0' } },
    { name: 'check, offer, automatic download → ready', setup: (s) => (s.feed = '0.9.0'), act: (s) => s.check(), expect: { phase: 'ready', version: '0.9.0', progress: 100, downloadRequested: false } },
    {
      name: 'check, offer, automatic download off → available',
      setup: (s) => {
        s.feed = '0.9.0';
        s.files.set('settings.json', new Map([['settings', { autoDownloadUpdates: false }]]));
      },
      act: (s) => s.check(),
      expect: { phase: 'available', version: '0.9.0' },
    },
    { name: 'check fails → failed', setup: (s) => (s.feed = new Error('offline')), act: (s) => s.check(true), expect: { phase: 'failed', error: 'offline' }, report: { source: 'updater', updater_stage: 'check', manual: true } },
    { name: 'failed, check → idle again', from: { phase: 'failed', error: 'x' }, act: (s) => s.check(), expect: { phase: 'idle', error: null } },
    { name: 'manual check re-shows a dismissed banner', from: { phase: 'failed', bannerDismissed: true }, act: (s) => s.check(true), expect: { bannerDismissed: false } },
    { name: 'check while ready does nothing', from: { phase: 'ready', update: offer(), version: '0.9.0' }, setup: (s) => (s.feed = '1.0.0'), act: (s) => s.check(true), expect: { phase: 'ready', version: '0.9.0' } },
    { name: 'check while downloading does nothing', from: { phase: 'downloading', update: offer() }, act: (s) => s.check(true), expect: { phase: 'downloading' } },
    { name: 'available, download, live meeting → deferred', from: { phase: 'available', update: offer(), liveSessionActive: true }, act: (s) => s.download(), expect: { phase: 'deferred' } },
    { name: 'deferred, forced download → ready', from: { phase: 'deferred', update: offer(), liveSessionActive: true }, act: (s) => s.download(true), expect: { phase: 'ready', progress: 100 } },
    { name: 'download without an offer does nothing', from: { phase: 'idle' }, act: (s) => s.download(true), expect: { phase: 'idle' } },
    {
      name: 'download fails → failed, offer kept',
      from: { phase: 'available', update: offer(), version: '0.9.0' },
      setup: (s) => (s.downloadError = 'the update signature does not match the package'),
      act: (s) => s.download(),
      expect: { phase: 'failed', progress: null, error: 'the update signature does not match the package', version: '0.9.0' },
      report: { source: 'updater', updater_stage: 'download', target_version: '0.9.0' },
    },
    { name: 'retry with an offer downloads without a check', from: { phase: 'failed', update: offer() }, setup: (s) => (s.feed = new Error('not asked')), act: (s) => s.retry(), expect: { phase: 'ready' } },
    { name: 'retry without an offer checks manually', from: { phase: 'failed', bannerDismissed: true }, setup: (s) => (s.feed = '0.9.0'), act: (s) => s.retry(), expect: { phase: 'ready', bannerDismissed: false } },
    {
      name: 'install fails → failed',
      from: { phase: 'ready', update: offer(), version: '0.9.0' },
      setup: (s) => (s.installError = 'this installation cannot update itself'),
      act: (s) => s.installAndRelaunch(),
      expect: { phase: 'failed', error: 'this installation cannot update itself' },
      report: { source: 'updater', updater_stage: 'install', target_version: '0.9.0' },
    },
    { name: 'install succeeds → installing until the restart', from: { phase: 'ready', update: offer() }, act: (s) => void s.installAndRelaunch(), expect: { phase: 'installing' } },
    { name: 'install without an offer does nothing', from: { phase: 'ready' }, act: (s) => s.installAndRelaunch(), expect: { phase: 'ready' } },
    { name: 'deferred, the meeting ends → downloads by itself', from: { phase: 'deferred', update: offer(), liveSessionActive: true }, act: (s) => s.setLiveSessionActive(false), expect: { phase: 'ready', liveSessionActive: false } },
    { name: 'dismissBanner', from: { phase: 'failed' }, act: (s) => s.dismissBanner(), expect: { phase: 'failed', bannerDismissed: true } },
  ];
  it.each(cases)('$name', async (c) => {
    c.setup?.(shell);
    updaterStore.setState(c.from ?? {});
    await act(async () => {
      await c.act(state());
    });
    await flush();
    expect(state()).toMatchObject(c.expect);
    if (c.report) expect(reports.map(([, p]) => p)).toEqual([c.report]);
    else expect(reports).toEqual([]);
  });

  it('progress rounds received / total, none without a total; a new offer releases the old one', async () => {
    shell.feed = '0.9.0';
    shell.downloadChunks = [1, 332, 667];
    const seen: (number | null)[] = [];
    const unsub = updaterStore.subscribe((s) => s.phase === 'downloading' && seen.push(s.progress));
    await state().check();
    expect(seen).toEqual([0, 0, 33, 100]);
    seen.length = 0;
    shell.contentLength = null;
    updaterStore.setState({ phase: 'idle' });
    await state().check();
    unsub();
    expect(seen).toEqual([0, null, null, null]);
    expect(shell.callsOf('plugin:resources|close')).toEqual([{ rid: 1 }]);
  });

  it('"Later" keeps the phase, hides the banner and remembers the version; install clears it first', async () => {
    updaterStore.setState({ phase: 'ready', update: offer(), version: '0.9.0' });
    await state().defer();
    expect(state()).toMatchObject({ phase: 'ready', bannerDismissed: true });
    expect(shell.settings()).toMatchObject({ pendingUpdateVersion: '0.9.0', autoDownloadUpdates: true });
    void state().installAndRelaunch();
    await flush();
    expect(shell.settings()).toMatchObject({ pendingUpdateVersion: null });
    expect(shell.calls.map((c) => c.cmd).filter((c) => /updater|process/.test(c))).toEqual(['plugin:updater|install', 'plugin:process|restart']);
  });
});

describe('UpdateBanner', () => {
  const renderBanner = (scheme: 'light' | 'dark' = 'light') =>
    render(
      <I18nextProvider i18n={i18n}>
        <MantineProvider theme={appTheme} forceColorScheme={scheme}>
          <UpdateBanner />
        </MantineProvider>
      </I18nextProvider>,
    );
  const base = { version: '0.9.0', update: offer(), bannerDismissed: false, downloadRequested: false };
  type Look = { from: Partial<UpdaterState>; text: string | null; buttons?: string[]; color?: string; loader?: boolean };
  const looks: Look[] = [
    { from: { phase: 'idle' }, text: null },
    { from: { phase: 'checking' }, text: null },
    { from: { phase: 'available' }, text: null },
    { from: { phase: 'downloading' }, text: null },
    { from: { phase: 'ready' }, text: 'Vantiro 0.9.0 is ready to install.', buttons: ['Restart now', 'Later'], color: 'teal' },
    { from: { phase: 'ready', bannerDismissed: true }, text: null },
    { from: { phase: 'deferred' }, text: 'Vantiro 0.9.0 will download after your live session ends.', buttons: ['Download now', 'Dismiss'], color: 'teal' },
    { from: { phase: 'downloading', downloadRequested: true, progress: 42 }, text: 'Downloading Vantiro… 42%', buttons: [], loader: true },
    { from: { phase: 'downloading', downloadRequested: true, progress: null }, text: 'Downloading Vantiro… 0%', buttons: [], loader: true },
    { from: { phase: 'installing', bannerDismissed: true }, text: 'Installing update — Vantiro will restart…', buttons: [], loader: true },
    { from: { phase: 'failed', error: 'offline' }, text: 'Update failed: offline', buttons: ['Try again', 'Dismiss'], color: 'red' },
    { from: { phase: 'failed', error: null }, text: 'Update failed: ', buttons: ['Try again', 'Dismiss'], color: 'red' },
  ];
  it.each(looks)('$from.phase $text', (l) => {
    updaterStore.setState({ ...base, ...l.from });
    renderBanner();
    const banner = screen.queryByTestId('update-banner');
    if (l.text === null) return expect(banner).toBeNull();
    expect(screen.getByTestId('update-banner-text').textContent).toBe(l.text);
    expect(screen.queryAllByRole('button').map((b) => b.textContent || b.getAttribute('aria-label'))).toEqual(l.buttons);
    expect(!!screen.queryByTestId('update-banner-loader')).toBe(!!l.loader);
    if (l.color) expect(banner!.dataset.color).toBe(l.color);
  });

  it('the buttons drive the store; the gradient follows the colour scheme', async () => {
    updaterStore.setState({ ...base, phase: 'failed', error: 'x', update: null });
    shell.feed = null;
    const { unmount } = renderBanner('dark');
    expect(screen.getByTestId('update-banner').style.background).toContain('color-mix(in srgb, var(--mantine-color-red-light) 35%, transparent)');
    fireEvent.click(screen.getByText('Try again'));
    await flush();
    expect(state()).toMatchObject({ phase: 'idle', bannerDismissed: false });
    unmount();
    updaterStore.setState({ ...base, phase: 'deferred', liveSessionActive: true });
    renderBanner();
    expect(screen.getByTestId('update-banner').style.background).toContain('var(--mantine-color-teal-0)');
    fireEvent.click(screen.getByLabelText('Dismiss'));
    expect(state().bannerDismissed).toBe(true);
  });
});

describe('useUpdateScheduler', () => {
  function Scheduler({ live }: { live: boolean }) {
    useUpdateScheduler(live);
    return null;
  }
  const checks = () => shell.callsOf('plugin:updater|check').length;
  const advance = (ms: number) => act(async () => void (await vi.advanceTimersByTimeAsync(ms)));

  it('checks at mount and every three hours; passes the live flag on', async () => {
    vi.useFakeTimers();
    const { rerender, unmount } = render(<Scheduler live />);
    await advance(0);
    expect(checks()).toBe(1);
    expect(state().liveSessionActive).toBe(true);
    rerender(<Scheduler live={false} />);
    expect(state().liveSessionActive).toBe(false);
    await advance(10_800_000 - 1);
    expect(checks()).toBe(1);
    await advance(1);
    expect(checks()).toBe(2);
    unmount();
    await advance(10_800_000 * 2);
    expect(checks()).toBe(2);
  });

  it('a feed that keeps failing is retried three times (30 s, 2 min, 10 min), then waits; online starts again', async () => {
    vi.useFakeTimers();
    shell.feed = new Error('offline');
    render(<Scheduler live={false} />);
    await advance(0);
    const at: number[] = [];
    for (const step of [29_999, 1, 119_999, 1, 599_999, 1, 3_600_000]) {
      await advance(step);
      at.push(checks());
    }
    expect(at).toEqual([1, 2, 2, 3, 3, 4, 4]);
    expect(state().phase).toBe('failed');

    await act(async () => void window.dispatchEvent(new Event('online')));
    await advance(0);
    expect(checks()).toBe(5);
    await advance(30_000);
    expect(checks()).toBe(6); // the count started again

    shell.feed = null; // a check that ends well resets the count
    await advance(120_000);
    expect(state().phase).toBe('idle');
    shell.feed = new Error('offline');
    await act(async () => void state().check());
    await advance(30_000);
    expect(checks()).toBe(9);
  });

  it('failed downloads are not retried by themselves', async () => {
    vi.useFakeTimers();
    shell.feed = '0.9.0';
    shell.downloadError = 'cut';
    render(<Scheduler live={false} />);
    await advance(0);
    expect(state()).toMatchObject({ phase: 'failed', error: 'cut' });
    await advance(3_600_000);
    expect(checks()).toBe(1);
  });
});

describe('pending install at start', () => {
  const pending = (v: string | null) => shell.files.set('settings.json', new Map([['settings', { pendingUpdateVersion: v }]]));

  it.each([
    { name: 'nothing pending', pending: null, feed: '0.9.0', installs: false, cleared: false },
    { name: 'the pending version is offered', pending: '0.9.0', feed: '0.9.0', installs: true, cleared: true },
    { name: 'a newer version by now', pending: '0.9.0', feed: '0.9.1', installs: false, cleared: true },
    { name: 'no update any more', pending: '0.9.0', feed: null, installs: false, cleared: true },
  ])('$name', async (c) => {
    pending(c.pending);
    shell.feed = c.feed;
    const result = installPendingUpdate();
    await flush();
    const cmds = shell.calls.map((x) => x.cmd).filter((x) => /updater\||process|resources/.test(x));
    if (c.installs) {
      expect(cmds).toEqual(['plugin:updater|check', 'plugin:updater|download', 'plugin:updater|install', 'plugin:process|restart']);
    } else {
      await expect(result).resolves.toBe(false);
      expect(cmds).not.toContain('plugin:updater|install');
    }
    if (c.cleared) expect(shell.settings()).toMatchObject({ pendingUpdateVersion: null });
  });

  it('a failure is logged and reported, the version cleared, and the app starts', async () => {
    pending('0.9.0');
    shell.feed = '0.9.0';
    shell.installError = 'the update package is damaged';
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    await expect(installPendingUpdate()).resolves.toBe(false);
    expect(error).toHaveBeenCalledWith('[updater] pending install failed:', 'the update package is damaged');
    expect(reports.map(([, p]) => p)).toEqual([{ source: 'updater', updater_stage: 'pending-install', target_version: '0.9.0' }]);
    expect(shell.settings()).toMatchObject({ pendingUpdateVersion: null });
  });

  const renderGate = () =>
    render(
      <I18nextProvider i18n={i18n}>
        <MantineProvider theme={appTheme}>
          <StartupUpdateGate>
            <p>the app</p>
          </StartupUpdateGate>
        </MantineProvider>
      </I18nextProvider>,
    );

  it('the gate shows "Installing update…" until the start-up install settles, once per page load', async () => {
    pending('0.9.0');
    shell.feed = '0.9.1';
    // Begun with the page, before the first render: the gate waits for that same run.
    beginStartupInstall();
    beginStartupInstall();
    const first = renderGate();
    expect(screen.getByText('Installing update…')).toBeTruthy();
    expect(screen.queryByText('the app')).toBeNull();
    await flush();
    expect(screen.getByText('the app')).toBeTruthy();
    first.unmount();
    renderGate();
    expect(screen.getByText('the app')).toBeTruthy();
    expect(shell.callsOf('plugin:updater|check')).toHaveLength(1);
  });

  it('the widget window renders at once and never installs', async () => {
    shell.uninstall();
    shell = installUpdateShell('widget');
    pending('0.9.0');
    shell.feed = '0.9.0';
    beginStartupInstall();
    renderGate();
    expect(screen.getByText('the app')).toBeTruthy();
    await flush();
    expect(shell.callsOf('plugin:updater|check')).toHaveLength(0);
  });
});
