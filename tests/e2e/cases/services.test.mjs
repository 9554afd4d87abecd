// The shell's services in the real executable, started directly: the tray item as a host
// sees it, a second launch, the login item, Quit.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile, spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { BINARY, endProcesses, waitFor, within } from '../lib/app.mjs';

const IDENTIFIER = 'com.vantiro.app';

function privateEnv(dirs) {
  return {
    ...process.env,
    HOME: dirs.home,
    XDG_DATA_HOME: dirs.data,
    XDG_CONFIG_HOME: dirs.config,
    XDG_CACHE_HOME: dirs.cache,
    XDG_RUNTIME_DIR: dirs.runtime,
    NO_AT_BRIDGE: '1',
  };
}

function freshDirs(t) {
  const base = mkdtempSync(join(tmpdir(), 'vantiro-e2e-services-'));
  const dirs = { base };
  for (const d of ['home', 'data', 'config', 'cache', 'runtime']) {
    dirs[d] = join(base, d);
    mkdirSync(dirs[d], { recursive: true, mode: 0o700 });
  }
  // WebKit's helper processes may still be writing their caches for a moment after the app ends.
  t.after(() => rmSync(base, { recursive: true, force: true, maxRetries: 20, retryDelay: 100 }));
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

// A call on the tray item of process `pid`, as a tray host makes it.
const trayCall = (pid, path, method, ...args) =>
  run('gdbus', ['call', '--session', '--dest', `org.kde.StatusNotifierItem-${pid}-1`, '--object-path', path, '--method', method, '--', ...args]);
const clickMenuItem = (pid, id) => trayCall(pid, '/MenuBar', 'com.canonical.dbusmenu.Event', String(id), 'clicked', '<0>', '0');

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

  assert.equal((await clickMenuItem(pid, 2)).error, null);
  assert.equal(await within(10_000, app.exited, 'Quit to end the app'), 0, app.output());
  const entry = readFileSync(join(dirs.config, 'autostart', `${IDENTIFIER}.desktop`), 'utf8');
  assert.match(entry, new RegExp(`\\nExec=${BINARY.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')} --hidden\\n`));
});
