// Self-update the whole way: an installed tree of version A made by the release command, a feed
// that offers B, the banner, "Restart now" and "Later", the deferral during a live meeting, and
// packages that are refused with the installed tree untouched. The releases come from
// tests/e2e/updater/build.sh (tools/test.sh runs it); their feed server listens on the port
// those builds were made with.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, readlinkSync, rmSync, symlinkSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { ROOT, waitFor } from '../lib/app.mjs';
import { startService } from '../../../tools/service/server.mjs';
import { APP_ID, BROWSER, clickSignIn, launch, newUser, persistentData, privateBus, stopService, useService, waitForPath } from './support/signin.mjs';

const RELEASES = join(ROOT, 'build/e2e-updater');
const A = '1.0.0';
const B = '1.1.0';
const FEED_PORT = 28797;
const UI_WAIT_MS = 30_000;

let feed;
before(async () => {
  for (const v of [A, B])
    if (!existsSync(join(RELEASES, v, 'latest.json'))) throw new Error(`release ${v} missing: run tests/e2e/updater/build.sh`);
  feed = await startService({ port: FEED_PORT });
});
after(async () => {
  await feed?.close();
  await stopService();
});

const setFeed = async (mode, release = B, packageOf = A) => {
  const res = await fetch(`${feed.origin}/__test/updates`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ mode, release: join(RELEASES, release), packageOf: join(RELEASES, packageOf) }),
  });
  assert.equal(res.status, 200, await res.text());
};

/** A fresh installation of A: <root>/1.0.0 unpacked from A's package, <root>/current -> 1.0.0. */
function installA(t) {
  const root = mkdtempSync(join(tmpdir(), 'vantiro-install-'));
  t.after(() => rmSync(root, { recursive: true, force: true }));
  mkdirSync(join(root, A));
  execFileSync('tar', ['-xzf', join(RELEASES, A, `vantiro-${A}-linux-x86_64.tar.gz`), '-C', join(root, A)]);
  symlinkSync(A, join(root, 'current'));
  return { root, exe: join(root, 'current/bin/vantiro') };
}

const treeOf = (root) => ({ entries: readdirSync(root).sort(), current: readlinkSync(join(root, 'current')) });
const bannerText = (browser) => browser.execute(() => document.querySelector('[data-testid="update-banner-text"]')?.textContent ?? null);
const waitForBanner = (browser, expected, what = expected) =>
  waitFor(async () => (await bannerText(browser)) === expected, { ms: UI_WAIT_MS, what: `the banner "${what}"` });
const online = (browser) => browser.execute(() => window.dispatchEvent(new Event('online')));
const settingsOf = (data) => JSON.parse(readFileSync(join(data, APP_ID, 'settings.json'), 'utf8')).settings;

async function clickButton(browser, label) {
  const button = await browser.$(`button=${label}`);
  await button.waitForClickable({ timeout: UI_WAIT_MS });
  await button.click();
}

async function switchWorkspace(browser) {
  for (const label of ['Acme Sales', 'Northwind']) {
    const el = await browser.$(`p=${label}`);
    await el.waitForClickable({ timeout: UI_WAIT_MS });
    await el.click();
  }
  await waitFor(async () => (await browser.execute(() => document.body.innerText)).includes('Northwind pricing'), { ms: UI_WAIT_MS, what: 'the second workspace' });
}

/** Signs a user of the test's own in to the installed A; answers the launch's environment and the app. */
async function signedInA(t) {
  await useService();
  await setFeed('none');
  const install = installA(t);
  const user = await newUser();
  const bus = await privateBus(t);
  const data = persistentData(t);
  const cache = persistentData(t);
  const env = { ...bus.env, XDG_DATA_HOME: data, XDG_CACHE_HOME: cache, BROWSER, VANTIRO_E2E_SIGN_IN_AS: user.userId };
  const app = await launch(t, env, install.exe);
  await waitForPath(app.browser, '/auth');
  await clickSignIn(app.browser);
  await waitForPath(app.browser, '/sessions', UI_WAIT_MS);
  return { ...install, data, env: { ...env, BROWSER: '/bin/false' }, app };
}

/** Waits until process `pid` runs the executable of `version`'s tree: the app relaunched into it. */
const waitForRelaunch = (app, pid, root, version) =>
  waitFor(() => app.exeOf(pid) === join(root, version, 'bin/vantiro'), { ms: UI_WAIT_MS, what: `the app to relaunch as ${version}` });

test('deferred during a live meeting, downloads when it ends, "Restart now" comes back as B signed in', async (t) => {
  const { root, exe, data, env, app } = await signedInA(t);
  const { browser } = app;
  // A setting of the user's, to be kept across the update.
  assert.equal((await app.invoke('plugin:store|load', { path: 'settings.json' })).ok, true);
  const rid = (await app.invoke('plugin:store|load', { path: 'settings.json' })).value;
  await app.invoke('plugin:store|set', { rid, key: 'settings', value: { autoOpenWidgetOnMeetingStart: true } });
  await app.invoke('plugin:store|save', { rid });

  // The first workspace has a recording meeting: the offer waits for it.
  await browser.$('[data-testid="live-session-badge"]').then((b) => b.waitForExist({ timeout: UI_WAIT_MS }));
  await setFeed('update');
  await online(browser);
  await waitForBanner(browser, `Vantiro ${B} will download after your live session ends.`);
  await app.screenshot('deferred');
  assert.equal((await fetch(`${feed.origin}/__test/updates`).then((r) => r.json())).seen.packages.length, 0, 'nothing downloaded during the meeting');

  // The second workspace has none: the download starts by itself, then the banner offers the restart.
  await switchWorkspace(browser);
  await waitForBanner(browser, `Vantiro ${B} is ready to install.`);
  await app.screenshot('ready');
  assert.deepEqual(treeOf(root), { entries: ['1.0.0', 'current'], current: A }, 'nothing installed before the restart');

  const pid = app.pid();
  await clickButton(browser, 'Restart now');
  await waitForRelaunch(app, pid, root, B);
  assert.deepEqual(treeOf(root), { entries: ['1.0.0', '1.1.0', 'current', 'previous'], current: B });
  assert.equal(readlinkSync(join(root, 'previous')), A);
  await app.close();

  // B starts signed in, without the browser, with the settings kept.
  const again = await launch(t, env, exe);
  await waitForPath(again.browser, '/sessions', UI_WAIT_MS);
  assert.deepEqual(await again.invoke('plugin:app|version'), { ok: true, value: B });
  const avatar = await again.browser.$('[data-testid="user-button"]');
  if (await avatar.isExisting()) {
    await avatar.click();
    await waitFor(async () => (await again.browser.execute(() => document.querySelector('[data-testid="app-version"]')?.textContent)) === `v${B}`, {
      ms: UI_WAIT_MS,
      what: 'the version badge',
    });
    await again.screenshot('version-badge');
  }
  assert.deepEqual(
    { auto: settingsOf(data).autoOpenWidgetOnMeetingStart, pending: settingsOf(data).pendingUpdateVersion },
    { auto: true, pending: null },
  );
});

test('"Later" installs at the next start behind the start-up gate', async (t) => {
  const { root, exe, data, env, app } = await signedInA(t);
  await switchWorkspace(app.browser);
  await setFeed('update');
  await online(app.browser);
  await waitForBanner(app.browser, `Vantiro ${B} is ready to install.`);
  await clickButton(app.browser, 'Later');
  await waitFor(async () => (await bannerText(app.browser)) === null, { what: 'the banner to go' });
  await waitFor(() => settingsOf(data).pendingUpdateVersion === B, { what: 'the pending version to be stored' });
  assert.equal(treeOf(root).current, A);
  await app.close();

  // The start-up install relaunches the process into B, maybe before the first page is seen.
  const next = await launch(t, env, exe).catch(() => null);
  await waitFor(() => existsSync(join(root, B)) && readlinkSync(join(root, 'current')) === B, { ms: UI_WAIT_MS, what: 'B to be current' });
  if (next) {
    const bExe = join(root, B, 'bin/vantiro');
    await waitFor(() => next.pid() !== null && next.exeOf(next.pid()) === bExe, { ms: UI_WAIT_MS, what: 'the app to run B' });
  }
  await waitFor(() => settingsOf(data).pendingUpdateVersion === null, { what: 'the pending version to be cleared' });
});

test('a bad signature, a truncated package and a package of another version are refused; the tree stays', async (t) => {
  const { root, app } = await signedInA(t);
  const { browser } = app;
  await switchWorkspace(browser);
  const before = treeOf(root);
  // The cut download stays for a later resume, so it comes last.
  const cases = [
    ['bad-signature', 'Update failed: the update signature does not match the package'],
    ['other-version', `Update failed: the update package is signed for version ${A}, not ${B}`],
    ['truncated', /^Update failed: the update download was interrupted/],
  ];
  for (const [mode, expected] of cases) {
    await setFeed(mode);
    await online(browser);
    await waitFor(
      async () => {
        const text = await bannerText(browser);
        return typeof expected === 'string' ? text === expected : expected.test(text ?? '');
      },
      { ms: UI_WAIT_MS, what: `the failure of ${mode}` },
    );
    await app.screenshot(mode);
    assert.deepEqual(treeOf(root), before, mode);
  }
  // A feed whose version is the running one offers nothing.
  await setFeed('update', A);
  assert.deepEqual(await app.invoke('plugin:updater|check'), { ok: true, value: null });
  assert.deepEqual(treeOf(root), before);
});
