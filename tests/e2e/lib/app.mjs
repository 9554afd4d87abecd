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
import { spawn } from 'node:child_process';
import { createWriteStream, existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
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
function descendants(pid) {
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

function privateDirs() {
  const base = mkdtempSync(join(tmpdir(), 'vantiro-e2e-'));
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

const safeName = (s) => s.replace(/[^A-Za-z0-9._-]+/g, '_').slice(0, 120);

/**
 * Starts WebKitWebDriver and a session on the application. `t` is the node:test context:
 * the app is ended when the test ends. Options: `args` (extra launch arguments), `env`
 * (extra environment of the app).
 */
export async function launchApp(t, { args = [], env = {} } = {}) {
  if (!existsSync(BINARY)) throw new Error(`${BINARY} missing: build first (cmake --build build)`);
  mkdirSync(ARTIFACTS, { recursive: true });
  const name = safeName(t.fullName ?? t.name ?? 'app');
  const dirs = privateDirs();
  const port = await freePort();
  const driverLog = createWriteStream(join(ARTIFACTS, `${name}.driver.log`));
  const driver = spawn(DRIVER, [`--port=${port}`], {
    env: {
      ...process.env,
      HOME: dirs.home,
      XDG_DATA_HOME: dirs.data,
      XDG_CONFIG_HOME: dirs.config,
      XDG_CACHE_HOME: dirs.cache,
      XDG_RUNTIME_DIR: dirs.runtime,
      NO_AT_BRIDGE: '1',
      ...env,
    },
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
    /** Saves a screenshot of the page as .artifacts/<test>-<label>.png. */
    screenshot: async (label) => {
      const file = join(ARTIFACTS, `${name}${label ? `-${safeName(label)}` : ''}.png`);
      await within(WAIT_TIMEOUT_MS, app.browser.saveScreenshot(file), 'screenshot');
      return file;
    },
    close: async () => {
      if (app.closed) return;
      app.closed = true;
      if (app.browser) {
        await within(WAIT_TIMEOUT_MS, app.screenshot(), 'final screenshot').catch(() => {});
        await within(WAIT_TIMEOUT_MS, app.browser.deleteSession(), 'delete session').catch(() => {});
      }
      // The app and its WebKit processes are the driver's descendants.
      await endProcesses([...descendants(driver.pid), driver.pid]);
      await within(WAIT_TIMEOUT_MS, driverExit, 'WebKitWebDriver exit').catch(() => {});
      driverLog.end();
      // WebKit's sandboxed children may still flush their shader cache for a moment after
      // they were ended: try again for a while rather than fail the test over a temp dir.
      for (let attempt = 1; ; attempt++) {
        try {
          rmSync(dirs.base, { recursive: true, force: true });
          break;
        } catch (e) {
          if (attempt >= 50) {
            console.warn(`[e2e] could not remove ${dirs.base}: ${e.message}`);
            break;
          }
          await sleep(200);
        }
      }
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
        'webkitgtk:browserOptions': { binary: BINARY, args: ['--automation', ...args] },
      },
    }),
    'WebDriver session',
  );
  app.browser.setTimeout({ script: WAIT_TIMEOUT_MS, pageLoad: WAIT_TIMEOUT_MS * 3 }).catch(() => {});
  return app;
}

/** Waits until the page of the current window has loaded and rendered into #root. */
export async function waitForPage(browser) {
  await waitFor(
    () => browser.execute(() => document.readyState === 'complete' && document.getElementById('root')?.childElementCount > 0),
    { what: 'the page to render' },
  );
}

// A test script runs in the page and uses the transport that the shell's document-start script
// hands to the page's bridge client.
async function invoke(browser, cmd, args) {
  // The page answers { reply } or { rejected }: webdriverio takes a value with an `error`
  // member for a failed WebDriver command.
  const r = await within(
    WAIT_TIMEOUT_MS,
    browser.executeAsync(
      (c, a, done) => {
        const transport = window.__vtrShell;
        if (!transport) return done({ rejected: 'no shell transport in this page' });
        transport.invoke(c, a).then(
          (reply) => done({ reply: reply === undefined ? null : reply }),
          (e) => done({ rejected: e instanceof Error ? e.message : String(e) }),
        );
      },
      cmd,
      args,
    ),
    `invoke ${cmd}`,
  );
  return 'rejected' in r ? { ok: false, error: r.rejected } : { ok: true, value: r.reply };
}
