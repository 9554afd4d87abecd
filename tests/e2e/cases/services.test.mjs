// The shell's services in the real application: the tray item as a host sees it, a second
// launch handing over its vantiro URL, the login item, and the store written when Quit ends it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile, spawn } from 'node:child_process';
import { readFileSync, readdirSync, readlinkSync, realpathSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { BINARY, endProcesses, launchApp, privateDirs, privateEnv, recordEvent, recordedEvents, waitFor, waitForPage, within } from '../lib/app.mjs';

const IDENTIFIER = 'com.vantiro.app';

function freshDirs(t) {
  const dirs = privateDirs('vantiro-e2e-services-');
  // WebKit's helper processes may still be writing their caches for a moment after the app ends.
  t.after(() => rmSync(dirs.base, { recursive: true, force: true, maxRetries: 20, retryDelay: 100 }));
  return dirs;
}

/** Starts the executable itself (not through WebDriver); resolves its exit status. */
function startBinary(t, args, dirs) {
  const child = spawn(BINARY, args, { env: privateEnv(dirs), stdio: ['ignore', 'pipe', 'pipe'] });
  let output = '';
  child.stdout.on('data', (d) => (output += d));
  child.stderr.on('data', (d) => (output += d));
  const exited = new Promise((r) => child.once('exit', (code, signal) => r(code ?? 128 + (signal === 'SIGKILL' ? 9 : 15))));
  t.after(() => endProcesses([child.pid]));
  return { child, exited, output: () => output };
}

const run = (cmd, args) =>
  new Promise((resolve) => execFile(cmd, args, { timeout: 10_000 }, (error, stdout, stderr) => resolve({ error, stdout, stderr })));

// The app of `dirs` (WebDriver started it, so it is not our child), found by its runtime dir.
function appPid(dirs) {
  const binary = realpathSync(BINARY);
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if (readlinkSync(`/proc/${entry}/exe`) !== binary) continue;
      const env = readFileSync(`/proc/${entry}/environ`, 'utf8').split('\0');
      if (env.includes(`XDG_RUNTIME_DIR=${dirs.runtime}`)) return Number(entry);
    } catch {
      // gone, or not ours to read
    }
  }
  return null;
}

// The processes started by `pid` (its WebKit processes), read from /proc.
function childrenOf(pid) {
  const out = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      if (Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]) === pid) out.push(Number(entry));
    } catch {
      // gone
    }
  }
  return out;
}

// A call on the tray item of process `pid`, as a tray host makes it.
const trayCall = (pid, path, method, ...args) =>
  run('gdbus', ['call', '--session', '--dest', `org.kde.StatusNotifierItem-${pid}-1`, '--object-path', path, '--method', method, '--', ...args]);
const clickMenuItem = (pid, id) => trayCall(pid, '/MenuBar', 'com.canonical.dbusmenu.Event', String(id), 'clicked', '<0>', '0');

const isVisible = async (app) => (await app.invoke('plugin:window|is_visible')).value;


test('a second launch brings "main" forward and its vantiro URL reaches the page', async (t) => {
  const app = await launchApp(t, { args: ['--hidden'] });
  await waitForPage(app.browser);
  await waitFor(async () => (await isVisible(app)) === false, { what: '"main" hidden by --hidden' });
  await recordEvent(app, 'deep-link://new-url');

  const second = spawn(BINARY, ['vantiro://live/abc?tab=summary', 'https://example.com/not-ours'], {
    env: privateEnv(app.dirs),
    stdio: 'ignore',
  });
  t.after(() => endProcesses([second.pid]));
  const code = await within(10_000, new Promise((r) => second.once('exit', r)), 'the second launch to end');
  assert.equal(code, 0);

  await waitFor(async () => (await isVisible(app)) === true, { what: '"main" shown again' });
  const urls = await waitFor(async () => {
    const got = await recordedEvents(app, 'deep-link://new-url');
    return got.length ? got : null;
  }, { what: 'deep-link://new-url in the page' });
  assert.deepEqual(urls, [['vantiro://live/abc?tab=summary']]);
});

// Quits through the tray menu as a host would; waits for the app and its WebKit processes to end.
async function quitFromTray(app, pid) {
  const helpers = childrenOf(pid);
  const quit = await clickMenuItem(pid, 2);
  assert.equal(quit.error, null, quit.stderr);
  await waitFor(() => appPid(app.dirs) === null, { what: 'the app to end' });
  await endProcesses(helpers, 5000);  // they end with the app; any left are ended by PID
  return JSON.parse(readFileSync(join(app.dirs.data, IDENTIFIER, 'e2e.json'), 'utf8'));
}

const setKey = (app, key, value) => app.invoke('plugin:store|set', { path: 'e2e.json', key, value });

test("a change not saved yet is written when the tray's Quit ends the app", async (t) => {
  const app = await launchApp(t);
  await waitForPage(app.browser);
  const pid = await waitFor(() => appPid(app.dirs), { what: 'the app process' });
  assert.deepEqual(await setKey(app, 'early', 1), { ok: true, value: null });
  // Quit right after the change: the debounced save may not have run yet.
  assert.deepEqual(await setKey(app, 'late', { from: 'main' }), { ok: true, value: null });
  assert.deepEqual(await quitFromTray(app, pid), { early: 1, late: { from: 'main' } });
});

test('the store is one for both windows', async (t) => {
  const app = await launchApp(t);
  await waitForPage(app.browser);
  assert.deepEqual(await setKey(app, 'shared', { from: 'main' }), { ok: true, value: null });

  const mainHandle = await app.browser.getWindowHandle();
  const opened = await app.invoke('open_widget_window', { calendarEventId: 'evt-1' });
  assert.deepEqual(opened, { ok: true, value: null });
  const widget = await waitFor(async () => (await app.browser.getWindowHandles()).find((h) => h !== mainHandle), {
    what: 'the widget window',
  });
  await app.browser.switchToWindow(widget);
  await waitForPage(app.browser);
  assert.deepEqual(await app.invoke('plugin:store|get', { path: 'e2e.json', key: 'shared' }), {
    ok: true,
    value: [{ from: 'main' }, true],
  });
  assert.deepEqual(await setKey(app, 'last', 'widget'), { ok: true, value: null });
  await app.browser.switchToWindow(mainHandle);
  assert.deepEqual(await app.invoke('plugin:store|get', { path: 'e2e.json', key: 'last' }), {
    ok: true,
    value: ['widget', true],
  });
  const pid = await waitFor(() => appPid(app.dirs), { what: 'the app process' });
  assert.deepEqual(await quitFromTray(app, pid), { shared: { from: 'main' }, last: 'widget' });
});

test('the tray item answers a host, a second launch hands over, Quit ends with status 0', async (t) => {
  const dirs = freshDirs(t);
  const app = startBinary(t, ['--hidden'], dirs);
  const pid = app.child.pid;
  const tooltip = await waitFor(async () => {
    const r = await trayCall(pid, '/StatusNotifierItem', 'org.freedesktop.DBus.Properties.Get', 'org.kde.StatusNotifierItem', 'ToolTip');
    return r.error ? null : r.stdout;
  }, { what: 'the tray item on the bus' });
  assert.match(tooltip, /'Vantiro'/);
  const layout = await trayCall(pid, '/MenuBar', 'com.canonical.dbusmenu.GetLayout', '0', '-1', '[]');
  assert.match(layout.stdout, /'label': <'Show Vantiro'>.*'label': <'Quit'>/);
  assert.equal((await trayCall(pid, '/StatusNotifierItem', 'org.kde.StatusNotifierItem.Activate', '0', '0')).error, null);

  // A second launch hands over and ends at once; the first one keeps running.
  const second = startBinary(t, ['vantiro://live/abc'], dirs);
  assert.equal(await within(10_000, second.exited, 'the second launch to end'), 0, second.output());
  assert.equal(app.child.exitCode, null);

  const helpers = childrenOf(pid);
  assert.equal((await clickMenuItem(pid, 2)).error, null);
  assert.equal(await within(10_000, app.exited, 'Quit to end the app'), 0, app.output());
  await endProcesses(helpers, 5000);
  const entry = readFileSync(join(dirs.config, 'autostart', `${IDENTIFIER}.desktop`), 'utf8');
  assert.match(entry, new RegExp(`\\nExec=${BINARY.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')} --hidden\\n`));
});
