// Sign-in helpers for end-to-end cases: the service stand-in on the compiled-in origin, a
// private session bus with an unlocked keyring, and the browser stand-in.
import { spawn } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync, mkdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { endProcesses, waitFor, within, ROOT } from '../../lib/app.mjs';

const HERE = dirname(fileURLToPath(import.meta.url));
export const BROWSER = join(HERE, 'browser.mjs');
export const SERVICE = 'http://127.0.0.1:8787';
export const APP_ID = 'com.vantiro.app';

async function serviceUp() {
  try {
    return (await fetch(`${SERVICE}/__test/auth?userId=none`, { signal: AbortSignal.timeout(1000) })).ok;
  } catch {
    return false;
  }
}

/** Uses the service stand-in on 8787, or starts one that ends with the test. */
export async function useService(t) {
  if (await serviceUp()) return;
  const child = spawn(process.execPath, [join(ROOT, 'tools/service/server.mjs'), '--port', '8787'], { stdio: ['ignore', 'pipe', 'inherit'] });
  t.after(() => endProcesses([child.pid]));
  const line = await within(10_000, firstLine(child.stdout), 'the service stand-in to listen');
  if (!line.startsWith('listening')) throw new Error(`service stand-in: ${line}`);
}

export async function service(path, body) {
  const res = await fetch(`${SERVICE}${path}`, body === undefined ? {} : { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body) });
  if (!res.ok) throw new Error(`${path}: HTTP ${res.status}`);
  return res.json();
}

/** A user of the test's own at the service. */
export const newUser = (options = {}) => service('/__test/users', options);
export const authOf = (userId) => service(`/__test/auth?userId=${encodeURIComponent(userId)}`);

/** The first line that `stream` prints. */
function firstLine(stream) {
  return new Promise((resolve, reject) => {
    let buffer = '';
    stream.setEncoding('utf8');
    const onData = (d) => {
      buffer += d;
      const i = buffer.indexOf('\n');
      if (i < 0) return;
      stream.off('data', onData);
      stream.resume();
      resolve(buffer.slice(0, i).trim());
    };
    stream.on('data', onData);
    stream.once('end', () => reject(new Error('ended before its first line')));
  });
}

/**
 * A private session bus for the test; with `keyring` an unlocked gnome-keyring serves the
 * Secret Service on it. Returns the environment the app needs. Ended with the test.
 */
export async function privateBus(t, { keyring = true } = {}) {
  const base = mkdtempSync(join(tmpdir(), 'vantiro-bus-'));
  const dirs = { home: join(base, 'home'), data: join(base, 'data'), runtime: join(base, 'runtime') };
  for (const d of Object.values(dirs)) mkdirSync(d, { recursive: true, mode: 0o700 });
  // A bus without service activation: only what the test starts is on it.
  const config = join(base, 'bus.conf');
  writeFileSync(
    config,
    `<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN" "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig><type>session</type><listen>unix:dir=${base}</listen>
<policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/><allow own="*"/></policy></busconfig>`,
  );
  const bus = spawn('dbus-daemon', [`--config-file=${config}`, '--nofork', '--print-address=1'], { stdio: ['ignore', 'pipe', 'ignore'] });
  const pids = [bus.pid];
  t.after(async () => {
    await endProcesses([...pids].reverse());
    rmSync(base, { recursive: true, force: true });
  });
  const address = await within(10_000, firstLine(bus.stdout), 'the private bus address');
  const env = { DBUS_SESSION_BUS_ADDRESS: address };
  if (keyring) {
    const gk = spawn('gnome-keyring-daemon', ['--foreground', '--unlock', '--components=secrets'], {
      env: { ...process.env, ...env, HOME: dirs.home, XDG_DATA_HOME: dirs.data, XDG_RUNTIME_DIR: dirs.runtime },
      stdio: ['pipe', 'ignore', 'ignore'],
    });
    pids.push(gk.pid);
    gk.stdin.end('e2e-keyring-password');
    await waitFor(() => hasOwner(address, 'org.freedesktop.secrets'), { what: 'the keyring on the private bus' });
  }
  return env;
}

function hasOwner(address, name) {
  return new Promise((resolve) => {
    const p = spawn('gdbus', ['call', '--session', '--dest', 'org.freedesktop.DBus', '--object-path', '/org/freedesktop/DBus', '--method', 'org.freedesktop.DBus.NameHasOwner', name], {
      env: { ...process.env, DBUS_SESSION_BUS_ADDRESS: address },
      stdio: ['ignore', 'pipe', 'ignore'],
    });
    let out = '';
    p.stdout.on('data', (d) => (out += d));
    p.on('exit', () => resolve(out.includes('true')));
  });
}

/** A data directory that outlives one launch, so that a relaunch finds the record. */
export function persistentData(t) {
  const dir = mkdtempSync(join(tmpdir(), 'vantiro-data-'));
  t.after(() => rmSync(dir, { recursive: true, force: true }));
  return dir;
}

/** Every file below `dirs`, with its text. */
export function filesBelow(...dirs) {
  const out = [];
  const walk = (d) => {
    let entries;
    try {
      entries = readdirSync(d);
    } catch {
      return;
    }
    for (const e of entries) {
      const p = join(d, e);
      let s;
      try {
        s = statSync(p);
      } catch {
        continue;
      }
      if (s.isDirectory()) walk(p);
      else if (s.isFile()) out.push({ path: p, text: readFileSync(p).toString('latin1') });
    }
  };
  dirs.forEach(walk);
  return out;
}

export const path = (browser) => browser.execute(() => location.pathname + location.search);

export async function waitForPath(browser, expected, ms = 20_000) {
  await waitFor(async () => (await path(browser)) === expected, { ms, what: `the page to show ${expected}` });
}

export async function clickSignIn(browser) {
  const button = await browser.$('button=Sign in with Vantiro');
  await button.waitForClickable({ timeout: 20_000 });
  await button.click();
}

/** Signs out through the user menu of the application shell. */
export async function signOut(browser) {
  const button = await browser.$('[data-testid="user-button"]');
  await button.waitForClickable({ timeout: 20_000 });
  await button.click();
  const item = await browser.$('[data-testid="sign-out"]');
  await item.waitForClickable({ timeout: 10_000 });
  await item.click();
}
