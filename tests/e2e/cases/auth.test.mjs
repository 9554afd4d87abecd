// Browser sign-in against the service stand-in, the record across restarts, rotation,
// revocation and sign-out; no token in a file or in the app's output.
import { after, test } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { sleep, waitFor } from '../lib/app.mjs';
import {
  APP_ID,
  BROWSER,
  RECORD_FILE,
  assertNoToken,
  authOf,
  clickSignIn,
  filesOf,
  launch,
  newUser,
  path,
  privateBus,
  readLog,
  service,
  signedInUser,
  signOut,
  stopService,
  tokensOf,
  useService,
  waitForPath,
} from './support/signin.mjs';

after(stopService);

const statuses = async (userId) => (await authOf(userId)).deviceTokens.map((d) => d.status);

// Collects the page's console lines from now until the page reloads.
const captureConsole = (browser) =>
  browser.execute(() => {
    window.__consoleLines = [];
    for (const level of ['log', 'warn', 'error']) {
      const original = console[level].bind(console);
      console[level] = (...args) => {
        window.__consoleLines.push(args.map(String).join(' '));
        original(...args);
      };
    }
  });
const consoleLines = (browser) => browser.execute(() => window.__consoleLines ?? []);

test('sign in through the browser, restart signed in, rotation, revocation and sign-out', async (t) => {
  // Access tokens that are never fresh on the client: every start and focus exchanges.
  const { user, data, env } = await signedInUser(t, { accessTtlSeconds: 60 });
  const output = [{ name: 'first run', text: readLog(t) }];
  assert.deepEqual(await statuses(user.userId), ['rotated', 'active'], 'the sign-in token was exchanged and rotated');

  // Restart: signed in from the record, without the browser; the exchange rotated again.
  let app = await launch(t, env);
  await waitForPath(app.browser, '/sessions');
  assert.deepEqual(await statuses(user.userId), ['rotated', 'rotated', 'active']);
  const files = filesOf(data, app.dirs.home, app.dirs.config, app.dirs.cache);
  assert.ok(files.some((f) => f.name.endsWith(join(APP_ID, RECORD_FILE))), 'the record file exists');
  assertNoToken('application files', files, await tokensOf(user.userId));

  // Revoked at the service: the next refresh drops the sign-in.
  await service('/__test/revoke', { userId: user.userId });
  await captureConsole(app.browser);
  await app.browser.execute(() => window.dispatchEvent(new Event('focus')));
  await waitForPath(app.browser, '/auth');
  const lines = await consoleLines(app.browser);
  const tag = `[auth:exchange] userId=${user.userId.slice(0, 8)}…`;
  assert.ok(lines.some((l) => l.startsWith(tag) && l.includes(' 401 revoked=true message="device_token_revoked"')), lines.join('\n'));
  assert.ok(lines.includes('[auth:watcher] authStore.accessToken cleared while session was established → forcing logout'));
  output.push({ name: 'page console', text: lines.join('\n') });
  await app.close();
  output.push({ name: 'second run', text: readLog(t) });

  // The record is empty: a restart shows the sign-in page; sign in again, then sign out.
  app = await launch(t, { ...env, BROWSER });
  await waitForPath(app.browser, '/auth');
  await clickSignIn(app.browser);
  await waitForPath(app.browser, '/sessions');
  await signOut(app.browser);
  await waitForPath(app.browser, '/auth');
  await app.close();
  output.push({ name: 'third run', text: readLog(t) });

  app = await launch(t, env);
  await sleep(1500);
  assert.equal(await path(app.browser), '/auth', 'signed out stays signed out');
  await app.close();
  output.push({ name: 'fourth run', text: readLog(t) });

  const tokens = await tokensOf(user.userId);
  assertNoToken('app output', output, tokens);
  assertNoToken('data directory', filesOf(data), tokens);
});

test('a fresh cached token starts signed in without an exchange', async (t) => {
  const { user, env } = await signedInUser(t);
  const before = await statuses(user.userId);
  const app = await launch(t, env);
  await waitForPath(app.browser, '/sessions');
  await sleep(500);
  assert.deepEqual(await statuses(user.userId), before, 'no exchange at the restart');
  await app.close();
});

test('a callback without a device token leaves the sign-in page as it was', async (t) => {
  await useService();
  const user = await newUser();
  const bus = await privateBus(t);
  const app = await launch(t, { ...bus.env, BROWSER, VANTIRO_E2E_SIGN_IN_AS: user.userId, VANTIRO_E2E_BROWSER_MODE: 'drop-device-token' });
  await waitForPath(app.browser, '/auth');
  await clickSignIn(app.browser);
  await waitFor(async () => (await statuses(user.userId)).length === 1, { what: 'the browser to reach the web app' });
  await sleep(1500);
  assert.equal(await path(app.browser), '/auth');
  assert.deepEqual(await statuses(user.userId), ['active'], 'nothing was exchanged');
  assert.ok(filesOf(app.dirs.data).every((f) => !f.text.includes(user.userId)), 'nothing was recorded');
  assert.ok(await (await app.browser.$('button=Sign in with Vantiro')).isClickable(), 'the button works again');
  await app.close();
});

test('a failing service keeps the sign-in; it goes on once the service answers', async (t) => {
  const { user, env } = await signedInUser(t, { accessTtlSeconds: 60 });
  for (const fault of [
    { status: 500, body: '<html>upstream down</html>' },
    { status: 200, body: '<html>a proxy page</html>' },
  ]) {
    await service('/__test/exchange-fault', { userId: user.userId, ...fault });
    const app = await launch(t, env);
    await waitForPath(app.browser, '/auth');
    await app.close();
    assert.equal((await statuses(user.userId)).at(-1), 'active', `the device token is kept after HTTP ${fault.status}`);
  }
  const app = await launch(t, env);
  await waitForPath(app.browser, '/sessions');
  await app.close();
});
