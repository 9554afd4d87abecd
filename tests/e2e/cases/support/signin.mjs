// Sign-in helpers for end-to-end cases: the service stand-in on the compiled-in origin, a
// private session bus with an unlocked keyring, and the browser stand-in.
import { spawn } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync, mkdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import assert from 'node:assert/strict';
import { ARTIFACTS, BINARY, endProcesses, launchApp, waitFor, within, ROOT } from '../../lib/app.mjs';

const HERE = dirname(fileURLToPath(import.meta.url));
export const BROWSER = join(HERE, 'browser.mjs');
// The service origin the executable was built with (a CMake cache variable).
function builtOrigin(name, fallback) {
  try {
    const cache = readFileSync(join(dirname(dirname(BINARY)), '..', 'CMakeCache.txt'), 'utf8');
    return new RegExp(`^${name}:[A-Z]+=(.*)$`, 'm').exec(cache)?.[1] || fallback;
  } catch {
    return fallback;
  }
}
export const SERVICE = builtOrigin('VANTIRO_API_ORIGIN', 'http://127.0.0.1:8787');
if (builtOrigin('VANTIRO_WEB_APP_ORIGIN', SERVICE) !== SERVICE) throw new Error('the sign-in cases need one origin for the service API and the web app');
const SERVICE_PORT = new URL(SERVICE).port || '80';
/** The sign-in record's file name for the service host. */
export const RECORD_FILE = `session-${new URL(SERVICE).host.replace(/[^A-Za-z0-9]/g, '-').toLowerCase()}.json`;
export const APP_ID = 'com.vantiro.app';

// Apps launched by a test, so that its bus outlives them: the app ends with its bus.
const appsOf = new WeakMap();

/** Launches the app and waits for its page. */
export async function launch(t, env, binary) {
  const app = await launchApp(t, { env, ...(binary ? { binary } : {}) });
  if (!appsOf.has(t)) appsOf.set(t, []);
  appsOf.get(t).push(app);
  // A loaded machine may take a while to start WebKit's processes. When the session began
  // before the window "main" existed, the shell handed WebDriver a blank window of its own:
  // the page is then in another window.
  let seen = '';
  await waitFor(
    async () => {
      const [ready, children, where] = await app.browser.execute(() => [document.readyState, document.getElementById('root')?.childElementCount ?? -1, location.href]);
      seen = `${where} ${ready} root children ${children}`;
      if (where === 'about:blank') {
        for (const handle of await app.browser.getWindowHandles()) {
          await app.browser.switchToWindow(handle);
          if ((await app.browser.getUrl()).startsWith('vtr:')) break;
        }
        return false;
      }
      return ready === 'complete' && children > 0;
    },
    { ms: 30_000, what: 'the page to render' },
  ).catch((e) => {
    throw new Error(`${e.message}; last seen: ${seen}`);
  });
  return app;
}

const closeApps = (t) => Promise.all((appsOf.get(t) ?? []).map((app) => app.close()));

let started = null;

async function serviceAnswers() {
  try {
    return (await fetch(`${SERVICE}/__test/auth?userId=-`, { signal: AbortSignal.timeout(2000) })).ok;
  } catch {
    return false;
  }
}

/**
 * The service stand-in on the origin the executable was built with: the one the runner
 * started, or else one of this test file's own, which the file ends with `after(stopService)`.
 */
export function useService() {
  if (!started) {
    started = (async () => {
      if (await serviceAnswers()) return null;
      const child = spawn(process.execPath, [join(ROOT, 'tools/service/server.mjs'), '--port', SERVICE_PORT], { stdio: ['ignore', 'pipe', 'pipe'] });
      let errors = '';
      child.stderr.on('data', (d) => (errors += d));
      const line = await within(10_000, firstLine(child.stdout), 'the service stand-in to listen').catch(async (e) => {
        await endProcesses([child.pid]);
        throw new Error(`${e.message}: ${errors.trim() || 'no output'}`);
      });
      if (!line.startsWith('listening')) throw new Error(`service stand-in: ${line}`);
      return child;
    })();
    started.catch(() => (started = null));
  }
  return started;
}

export async function stopService() {
  const child = await started?.catch(() => null);
  started = null;
  if (child) await endProcesses([child.pid]);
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
 * Secret Service on it. Answers { env, lock, restartKeyring }: `env` is what the app needs,
 * `lock` locks the keyring's collection, `restartKeyring` starts it again unlocked (same
 * keyring file). Everything ends with the test.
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
  let keyringPid = null;
  t.after(async () => {
    await closeApps(t);
    if (keyringPid) await endProcesses([keyringPid]);
    await endProcesses([bus.pid]);
    rmSync(base, { recursive: true, force: true });
  });
  const address = await within(10_000, firstLine(bus.stdout), 'the private bus address');
  const env = { DBUS_SESSION_BUS_ADDRESS: address };

  const startKeyring = async () => {
    const gk = spawn('gnome-keyring-daemon', ['--foreground', '--unlock', '--components=secrets'], {
      env: { ...process.env, ...env, HOME: dirs.home, XDG_DATA_HOME: dirs.data, XDG_RUNTIME_DIR: dirs.runtime },
      stdio: ['pipe', 'ignore', 'ignore'],
    });
    keyringPid = gk.pid;
    gk.stdin.end('e2e-keyring-password');
    await waitFor(() => hasOwner(address, 'org.freedesktop.secrets'), { what: 'the keyring on the private bus' });
  };
  if (keyring) await startKeyring();

  return {
    env,
    lock: () =>
      gdbus(address, [
        '--dest', 'org.freedesktop.secrets', '--object-path', '/org/freedesktop/secrets',
        '--method', 'org.freedesktop.Secret.Service.Lock', "['/org/freedesktop/secrets/collection/login']",
      ]),
    restartKeyring: async () => {
      await endProcesses([keyringPid]);
      await waitFor(async () => !(await hasOwner(address, 'org.freedesktop.secrets')), { what: 'the keyring to leave the bus' });
      await startKeyring();
    },
  };
}

function gdbus(address, args) {
  return new Promise((resolve) => {
    const p = spawn('gdbus', ['call', '--session', ...args], {
      env: { ...process.env, DBUS_SESSION_BUS_ADDRESS: address },
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    let out = '';
    p.stdout.on('data', (d) => (out += d));
    p.stderr.on('data', (d) => (out += d));
    const timer = setTimeout(() => p.kill(), 10_000);
    p.on('exit', (code) => {
      clearTimeout(timer);
      resolve({ code, out });
    });
  });
}

async function hasOwner(address, name) {
  const { out } = await gdbus(address, [
    '--dest', 'org.freedesktop.DBus', '--object-path', '/org/freedesktop/DBus', '--method', 'org.freedesktop.DBus.NameHasOwner', name,
  ]);
  return out.includes('true');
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

/** Opens the live page of `calendarEventId` with a running meeting's state, as the meetings list does. */
export const openLivePage = (browser, calendarEventId) =>
  browser.execute((id) => {
    history.pushState({ botStatus: 'recording' }, '', `/live/${id}`);
    window.dispatchEvent(new PopStateEvent('popstate', { state: { botStatus: 'recording' } }));
  }, calendarEventId);

export async function waitForPath(browser, expected, ms = 20_000) {
  await waitFor(async () => (await path(browser)) === expected, { ms, what: `the page to show ${expected}` });
}

export async function clickSignIn(browser) {
  // Until the page's own card has taken over, the button found may be the one of the build's
  // copy, which goes away then: a click that finds its button gone is made again.
  await waitFor(
    async () => {
      try {
        const button = await browser.$('button=Sign in with Vantiro');
        if (!(await button.isClickable())) return false;
        await button.click();
        return true;
      } catch {
        return false;
      }
    },
    { ms: 20_000, interval: 100, what: 'a click on "Sign in with Vantiro"' },
  );
}

/**
 * Opens the user menu of the application shell and answers its item `testId` once clickable.
 * A click that lands while the page still settles may leave the menu closed: it is opened
 * again until the item is there.
 */
export async function userMenuItem(browser, testId, ms = 20_000) {
  const item = () => browser.$(`[data-testid="${testId}"]`);
  await waitFor(
    async () => {
      if (await (await item()).isClickable()) return true;
      const button = await browser.$('[data-testid="user-button"]');
      if ((await button.isClickable()) && (await button.getAttribute('data-opened')) !== 'true') await button.click();
      return false;
    },
    { ms, interval: 250, what: `the user menu item ${testId}` },
  );
  return item();
}

/** Signs out through the user menu of the application shell. */
export async function signOut(browser) {
  await (await userMenuItem(browser, 'sign-out')).click();
}

// --- sign-in records and what the app leaves behind -----------------------------------------

/** The WebDriver log of test `t` (the app's output). */
export const readLog = (t) => {
  const name = (t.fullName ?? t.name).replace(/[^A-Za-z0-9._-]+/g, '_').slice(0, 120);
  try {
    return readFileSync(join(ARTIFACTS, `${name}.driver.log`), 'utf8');
  } catch {
    return '';
  }
};

/** Every token the service issued to the user. */
export async function tokensOf(userId) {
  const { deviceTokens, accessTokens } = await authOf(userId);
  return [...deviceTokens, ...accessTokens].map((e) => e.token);
}

/** Fails when any of `texts` ({ name, text }) holds one of `tokens`. */
export function assertNoToken(where, texts, tokens) {
  assert.ok(tokens.length > 0);
  for (const { name, text } of texts) {
    for (const token of tokens) assert.ok(!text.includes(token), `${where}: ${name} holds a token`);
  }
}

export const filesOf = (...dirs) => filesBelow(...dirs).map((f) => ({ name: f.path, text: f.text }));

/** A user signed in through the browser once; later launches with `env` need no browser. */
export async function signedInUser(t, userOptions = {}) {
  await useService();
  const user = await newUser(userOptions);
  const bus = await privateBus(t);
  const data = persistentData(t);
  const env = { ...bus.env, XDG_DATA_HOME: data, BROWSER, VANTIRO_E2E_SIGN_IN_AS: user.userId };
  const app = await launch(t, env);
  await waitForPath(app.browser, '/auth');
  await clickSignIn(app.browser);
  await waitForPath(app.browser, '/sessions');
  await app.close();
  // Later launches must not need the browser.
  return { user, bus, data, env: { ...env, BROWSER: '/bin/false' } };
}
