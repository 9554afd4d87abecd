// Starts the real executable through WebKitWebDriver and hands the test a webdriverio session.
//
//   import { test } from 'node:test';
//   import { launchApp } from '../lib/app.mjs';
//   test('something', async (t) => {
//     const app = await launchApp(t);            // ended by itself when the test ends
//     await app.browser.url(app.url('/widget/abc'));
//     assert.deepEqual(await app.invoke('set_screen_capture_protection', {...}), { ok: true, value: null });
//   });
//
// Every launch has its own HOME, XDG_DATA_HOME, XDG_CONFIG_HOME, XDG_CACHE_HOME and
// XDG_RUNTIME_DIR, its own WebKitWebDriver on a free port, and a screenshot in .artifacts/
// when it ends. Every process it started is ended by its PID; every wait has a timeout.
import { execFileSync, spawn } from 'node:child_process';
import { createWriteStream, existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, readlinkSync, realpathSync, rmSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { remote } from 'webdriverio';

const HERE = dirname(fileURLToPath(import.meta.url));
export const ROOT = resolve(HERE, '../../..');
export const ARTIFACTS = join(ROOT, 'tests/e2e/.artifacts');
export const BINARY = process.env.VANTIRO_BINARY || join(ROOT, 'build/src/lib/vantiro');
export const ORIGIN = 'vtr://app';
export const DRIVER = process.env.WEBKIT_WEBDRIVER || 'WebKitWebDriver';

/**
 * Why `binary` cannot be driven, or null. A build configured without VANTIRO_AUTOMATION
 * (the default, as for releases) ignores --automation, and no session would ever start.
 * A binary with no build cache beside it (VANTIRO_BINARY from elsewhere) is taken as it is.
 */
export function automationBuildProblem(binary = BINARY) {
  let cache;
  try {
    cache = readFileSync(join(dirname(binary), '../../CMakeCache.txt'), 'utf8');
  } catch {
    return null;
  }
  const value = /^VANTIRO_AUTOMATION:BOOL=(.*)$/m.exec(cache)?.[1];
  if (value === undefined || /^(ON|TRUE|YES|Y|1)$/i.test(value.trim())) return null;
  return `${binary} is built without WebDriver automation: configure with -DVANTIRO_AUTOMATION=ON (tools/test.sh does)`;
}

export const SESSION_TIMEOUT_MS = 40_000;
export const WAIT_TIMEOUT_MS = 10_000;

/** Rejects with a clear message when `promise` takes longer than `ms`. */
export function within(ms, promise, what) {
  let timer;
  const timeout = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`timed out after ${ms} ms: ${what}`)), ms);
  });
  return Promise.race([promise, timeout]).finally(() => clearTimeout(timer));
}

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/** Polls `check` until it answers a truthy value; rejects after `ms`. */
export async function waitFor(check, { ms = WAIT_TIMEOUT_MS, interval = 100, what = 'condition' } = {}) {
  const deadline = Date.now() + ms;
  let last;
  for (;;) {
    try {
      last = await check();
      if (last) return last;
    } catch (e) {
      last = e;
    }
    if (Date.now() > deadline) throw new Error(`timed out after ${ms} ms waiting for ${what} (last: ${String(last)})`);
    await sleep(interval);
  }
}

function freePort() {
  return new Promise((resolvePort, reject) => {
    const server = createServer();
    server.unref();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolvePort(port));
    });
  });
}

// Children of `pid`, deepest first, read from /proc.
export function descendants(pid) {
  const children = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push(Number(entry));
    } catch {
      // the process ended while listing
    }
  }
  const out = [];
  const walk = (p) => {
    for (const c of children.get(p) ?? []) {
      walk(c);
      out.push(c);
    }
  };
  walk(pid);
  return out;
}

const alive = (pid) => {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
};

/** Ends `pids` by PID: SIGTERM, then SIGKILL for those still there after `graceMs`. */
export async function endProcesses(pids, graceMs = 3000) {
  for (const pid of pids) {
    try {
      process.kill(pid, 'SIGTERM');
    } catch {
      // already gone
    }
  }
  const deadline = Date.now() + graceMs;
  while (pids.some(alive) && Date.now() < deadline) await sleep(50);
  for (const pid of pids.filter(alive)) {
    try {
      process.kill(pid, 'SIGKILL');
    } catch {
      // already gone
    }
  }
}

/** A fresh HOME and XDG directories (0700) under one temporary base. */
export function privateDirs(prefix = 'vantiro-e2e-') {
  const base = mkdtempSync(join(tmpdir(), prefix));
  const dirs = {
    base,
    home: join(base, 'home'),
    data: join(base, 'data'),
    config: join(base, 'config'),
    cache: join(base, 'cache'),
    runtime: join(base, 'runtime'),
  };
  for (const [key, dir] of Object.entries(dirs)) if (key !== 'base') mkdirSync(dir, { recursive: true, mode: 0o700 });
  return dirs;
}

/** The environment of a process of the app on `dirs` (HOME and the XDG directories). */
export function privateEnv(dirs, extra = {}) {
  return {
    ...process.env,
    HOME: dirs.home,
    XDG_DATA_HOME: dirs.data,
    XDG_CONFIG_HOME: dirs.config,
    XDG_CACHE_HOME: dirs.cache,
    XDG_RUNTIME_DIR: dirs.runtime,
    NO_AT_BRIDGE: '1',
    ...extra,
  };
}

const safeName = (s) => s.replace(/[^A-Za-z0-9._-]+/g, '_').slice(0, 120);

/**
 * Starts WebKitWebDriver and a session on the application. `t` is the node:test context:
 * the app is ended when the test ends. Options: `args` (extra launch arguments), `env`
 * (extra environment of the app), `binary` (another executable than the build's, such as an
 * installed tree's).
 */
export async function launchApp(t, { args = [], env = {}, binary = BINARY } = {}) {
  if (!existsSync(binary)) throw new Error(`${binary} missing: build first (cmake --build build)`);
  const problem = automationBuildProblem(binary);
  if (problem) throw new Error(problem);
  mkdirSync(ARTIFACTS, { recursive: true });
  const name = safeName(t.fullName ?? t.name ?? 'app');
  const dirs = privateDirs();
  const port = await freePort();
  // Top-level windows as the X server creates and maps them (there is no window manager).
  const xev = spawn('xev', ['-root', '-event', 'substructure'], { stdio: ['ignore', 'pipe', 'ignore'] });
  let xevText = '';
  xev.stdout.setEncoding('utf8');
  xev.stdout.on('data', (chunk) => (xevText += chunk));
  const driverLog = createWriteStream(join(ARTIFACTS, `${name}.driver.log`));
  const driver = spawn(DRIVER, [`--port=${port}`], {
    env: privateEnv(dirs, env),
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  driver.stdout.pipe(driverLog);
  driver.stderr.pipe(driverLog);
  const driverExit = new Promise((r) => driver.once('exit', r));

  const app = {
    browser: null,
    dirs,
    port,
    /** The page URL of `path` on the app's own scheme. */
    url: (path = '/') => `${ORIGIN}${path.startsWith('/') ? path : `/${path}`}`,
    /** Runs a page command through the page's bridge: { ok: true, value } or { ok: false, error }. */
    invoke: (cmd, commandArgs = {}) => invoke(app.browser, cmd, commandArgs),
    /**
     * Saves a screenshot of the page as .artifacts/<test>-<label>.png and answers its path. When
     * the engine gives none in time (its snapshot waits for a frame the page may not be asked
     * to draw), the display is grabbed instead; null when neither works. A screenshot is a record
     * for people, not a check: the case goes on either way.
     */
    screenshot: async (label) => {
      const file = join(ARTIFACTS, `${name}${label ? `-${safeName(label)}` : ''}.png`);
      try {
        await within(WAIT_TIMEOUT_MS, app.browser.saveScreenshot(file), 'screenshot');
        return file;
      } catch (e) {
        try {
          execFileSync('import', ['-window', 'root', file], { stdio: 'ignore', timeout: WAIT_TIMEOUT_MS });
          console.error(`[e2e] ${file}: the engine gave no screenshot (${e.message}); the display was grabbed`);
          return file;
        } catch (grab) {
          console.error(`[e2e] no screenshot ${file}: ${e.message}; grabbing the display: ${grab.message}`);
          return null;
        }
      }
    },
    /** The app's process id (a child of the driver). */
    pid: () => descendants(driver.pid).find((p) => exeOf(p) === realpathSync(binary)) ?? null,
    /** The executable each of the app's processes runs now (it changes when the app relaunches). */
    exeOf: (pid) => exeOf(pid),
    /**
     * The app's top-level windows in the order they were mapped, with the size each had when
     * it was created: [{ id, title, created: { width, height } }].
     */
    toplevels: () => toplevelsOf(xevText, app.pid()),
    close: async () => {
      if (app.closed) return;
      app.closed = true;
      // The app and its WebKit processes are the driver's descendants; taken before the session
      // ends, since the WebKit processes outlive the app for a moment.
      const pids = [...descendants(driver.pid), driver.pid];
      if (app.browser) {
        await app.screenshot();
        await within(WAIT_TIMEOUT_MS, app.browser.deleteSession(), 'delete session').catch(() => {});
      }
      await endProcesses([...new Set([...descendants(driver.pid), ...pids]), xev.pid]);
      await within(WAIT_TIMEOUT_MS, driverExit, 'WebKitWebDriver exit').catch(() => {});
      driverLog.end();
      rmSync(dirs.base, { recursive: true, force: true, maxRetries: 5, retryDelay: 200 });
    },
  };
  t.after(() => app.close());

  await waitFor(
    async () => {
      if (driver.exitCode !== null) throw new Error(`WebKitWebDriver exited with ${driver.exitCode}`);
      const r = await fetch(`http://127.0.0.1:${port}/status`);
      return r.ok;
    },
    { what: 'WebKitWebDriver to listen', ms: WAIT_TIMEOUT_MS },
  );

  app.browser = await within(
    SESSION_TIMEOUT_MS,
    remote({
      hostname: '127.0.0.1',
      port,
      path: '/',
      logLevel: 'error',
      connectionRetryTimeout: SESSION_TIMEOUT_MS,
      connectionRetryCount: 0,
      capabilities: {
        browserName: 'vantiro-shell',
        'wdio:enforceWebDriverClassic': true,
        'webkitgtk:browserOptions': { binary, args: ['--automation', ...args] },
      },
    }),
    'WebDriver session',
  );
  await app.browser.setTimeout({ script: WAIT_TIMEOUT_MS, pageLoad: WAIT_TIMEOUT_MS * 3 });
  await switchToMain(app.browser);
  return app;
}

// When the session starts before the shell has made "main", the shell answers WebDriver with a
// blank window of its own: the session then moves to the window that shows our page.
async function switchToMain(browser) {
  await waitFor(
    async () => {
      const current = await browser.getUrl().catch(() => '');
      if (current.startsWith(ORIGIN)) return true;
      for (const handle of await browser.getWindowHandles()) {
        await browser.switchToWindow(handle);
        if ((await browser.getUrl().catch(() => '')).startsWith(ORIGIN)) return true;
      }
      return false;
    },
    { what: 'a window showing the page' },
  );
}

const exeOf = (pid) => {
  try {
    return readlinkSync(`/proc/${pid}/exe`);
  } catch {
    return null;
  }
};

function toplevelsOf(xevText, pid) {
  const created = new Map();
  const mapped = [];
  const blocks = xevText.split(/\n(?=\w+ event, )/);
  for (const b of blocks) {
    let m;
    if (b.startsWith('CreateNotify') && (m = /window (0x[0-9a-f]+), \(-?\d+,-?\d+\), width (\d+), height (\d+)/.exec(b))) {
      if (/override NO/.test(b)) created.set(m[1], { width: Number(m[2]), height: Number(m[3]) });
    } else if (b.startsWith('MapNotify') && (m = /event 0x[0-9a-f]+, window (0x[0-9a-f]+), override NO/.exec(b))) {
      if (created.has(m[1]) && !mapped.includes(m[1])) mapped.push(m[1]);
    }
  }
  const out = [];
  for (const id of mapped) {
    let props;
    try {
      props = execFileSync('xprop', ['-id', id, '_NET_WM_PID', '_NET_WM_NAME'], { encoding: 'utf8', timeout: 5000 });
    } catch {
      continue; // gone
    }
    const wmPid = Number(/_NET_WM_PID\(CARDINAL\) = (\d+)/.exec(props)?.[1]);
    if (pid !== null && wmPid !== pid) continue;
    const title = /_NET_WM_NAME\(UTF8_STRING\) = "(.*)"/.exec(props)?.[1] ?? null;
    out.push({ id, title, created: created.get(id) });
  }
  return out;
}

/** Waits until the page of the current window has loaded and rendered into #root. */
/** Starts recording `event` in the page (automation builds only). */
export async function recordEvent(app, event) {
  const r = await within(
    10_000,
    app.browser.executeAsync((e, done) => {
      window.__vantiroE2E.record(e).then(() => done(true), (err) => done(String(err)));
    }, event),
    `listening to ${event}`,
  );
  if (r !== true) throw new Error(`could not listen to ${event}: ${r}`);
}

/** The payloads of `event` the page received since `recordEvent`. */
export const recordedEvents = (app, event) => app.browser.execute((e) => window.__vantiroE2E.recorded(e), event);

export async function waitForPage(browser) {
  await waitFor(
    () => browser.execute(() => document.readyState === 'complete' && document.getElementById('root')?.childElementCount > 0),
    { what: 'the page to render' },
  );
}

// Through the page's own bridge client: automation builds expose it to WebDriver scripts as
// window.__vantiroE2E (web/src/e2eBridge.ts).
async function invoke(browser, cmd, args) {
  // The page answers { reply } or { rejected }: webdriverio takes a value with an `error`
  // member for a failed WebDriver command.
  const r = await within(
    WAIT_TIMEOUT_MS,
    browser.executeAsync(
      (c, a, done) => {
        const bridge = window.__vantiroE2E;
        if (!bridge) return done({ rejected: 'no test bridge in this page (not an automation build?)' });
        bridge.invoke(c, a).then(
          (reply) => done({ reply: reply === undefined ? null : reply }),
          (e) => done({ rejected: typeof e === 'string' ? e : `not a string: ${String(e)}` }),
        );
      },
      cmd,
      args,
    ),
    `invoke ${cmd}`,
  );
  return 'rejected' in r ? { ok: false, error: r.rejected } : { ok: true, value: r.reply };
}
