// Support of the screens' cases: the service stand-in, a signed-in application, and the
// meetings page's rows as the user sees them.
import { chmodSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startService } from '../../../../tools/service/server.mjs';
import { launchApp, waitFor, waitForPage } from '../../lib/app.mjs';

/** The service origin the build talks to (VANTIRO_API_ORIGIN; 8787 unless configured otherwise). */
export const SERVICE = process.env.VANTIRO_SERVICE_ORIGIN || 'http://127.0.0.1:8787';
export const SIGN_IN_WAIT_MS = 30_000;

let service = null;
/** Starts the stand-in on the build's origin unless one answers there already. */
export async function useService(t) {
  if (service) return;
  try {
    const res = await fetch(`${SERVICE}/__test/auth`);
    if (res.ok) return;
  } catch {
    // nothing listens yet
  }
  try {
    service = await startService({ port: Number(new URL(SERVICE).port) });
  } catch (e) {
    if (e?.code !== 'EADDRINUSE') throw e;
    return; // another case file started it a moment ago
  }
  t.after(async () => {
    await service?.close();
    service = null;
  });
}

export async function post(path, body = {}) {
  const res = await fetch(`${SERVICE}${path}`, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body) });
  if (!res.ok) throw new Error(`${path}: HTTP ${res.status} ${await res.text()}`);
  return res.json();
}

/**
 * A browser for the sign-in: it opens the web app's desktop page as the given user and
 * follows the redirect to the application's loopback listener.
 */
function fakeBrowser(t, userId) {
  const dir = mkdtempSync(join(tmpdir(), 'vantiro-browser-'));
  const file = join(dir, 'browser');
  writeFileSync(file, `#!/bin/sh\nexec curl -sfL -o /dev/null "$1&as=${userId}"\n`);
  chmodSync(file, 0o755);
  t.after(() => rmSync(dir, { recursive: true, force: true }));
  return file;
}

export const pathOf = (browser) => browser.execute(() => location.pathname + location.search);

export async function waitForPath(browser, path, ms = SIGN_IN_WAIT_MS) {
  return waitFor(async () => (await pathOf(browser)) === path, { ms, what: `the page to show ${path}` });
}

/** A user of the test's own, signed in through the sign-in page; the app shows /sessions. */
export async function signedInApp(t, { args = [], env = {} } = {}) {
  await useService(t);
  const user = await post('/__test/users', { firstName: 'Dana', lastName: 'Reyes' });
  const app = await launchApp(t, { args, env: { BROWSER: fakeBrowser(t, user.userId), ...env } });
  await waitForPage(app.browser);
  await waitForPath(app.browser, '/auth');
  const button = await app.browser.$('button=Sign in with Vantiro');
  await button.waitForClickable({ timeout: SIGN_IN_WAIT_MS });
  await button.click();
  try {
    await waitForPath(app.browser, '/sessions');
  } catch (e) {
    const auth = await (await fetch(`${SERVICE}/__test/auth?userId=${user.userId}`)).json();
    const page = await app.browser.execute(() => document.body.innerText.slice(0, 300));
    throw new Error(`${e.message}; service: ${JSON.stringify(auth)}; page: ${page}`);
  }
  return { app, user };
}

/** The sign-in page leaves the window at its own size; screens are looked at in the configured one. */
export async function resizeWindow(browser, width = 1200, height = 800) {
  await browser.setWindowRect(null, null, width, height);
  await waitFor(async () => (await browser.execute(() => window.innerWidth)) === width, { what: `the window to be ${width} wide` });
  // Let the page lay itself out and paint at the new size.
  await browser.executeAsync((done) => requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(done, 300))));
}

/** The rows of the meetings table, in order: group rows as { group }, others as { title, status }. */
export function tableRows(browser) {
  return browser.execute(() =>
    [...document.querySelectorAll('[data-testid="meetings-page"] tbody tr')].map((tr) => {
      const cells = [...tr.querySelectorAll('td')];
      if (cells.length === 1) return { group: tr.textContent.trim() };
      return { title: cells[1]?.textContent.trim(), status: cells[2]?.textContent.trim() };
    }),
  );
}

export const text = (browser, selector) => browser.execute((s) => document.querySelector(s)?.textContent ?? null, selector);
