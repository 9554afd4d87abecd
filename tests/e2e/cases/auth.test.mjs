// Browser sign-in against the service stand-in, the record across restarts, rotation,
// revocation and sign-out; no token in a file or in the app's output.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { ARTIFACTS, launchApp, sleep, waitFor, waitForPage } from '../lib/app.mjs';
import {
  APP_ID,
  BROWSER,
  authOf,
  clickSignIn,
  filesBelow,
  newUser,
  path,
  persistentData,
  privateBus,
  service,
  signOut,
  useService,
  waitForPath,
} from './support/signin.mjs';

const logOf = (t) => join(ARTIFACTS, `${(t.fullName ?? t.name).replace(/[^A-Za-z0-9._-]+/g, '_').slice(0, 120)}.driver.log`);
const readLog = (t) => {
  try {
    return readFileSync(logOf(t), 'utf8');
  } catch {
    return '';
  }
};

async function launch(t, env) {
  const app = await launchApp(t, { env });
  await waitForPage(app.browser);
  return app;
}

/** Every token the service issued to the user. */
async function tokensOf(userId) {
  const { deviceTokens, accessTokens } = await authOf(userId);
  return [...deviceTokens, ...accessTokens].map((e) => e.token);
}

function assertNoToken(where, texts, tokens) {
  for (const { name, text } of texts) {
    for (const token of tokens) assert.ok(!text.includes(token), `${where}: ${name} holds a token`);
  }
}

test('sign in through the browser, restart signed in, rotation, revocation and sign-out', async (t) => {
  await useService(t);
  // Access tokens that are never fresh on the client: every start and focus exchanges.
  const user = await newUser({ accessTtlSeconds: 60 });
  const bus = await privateBus(t);
  const data = persistentData(t);
  const env = { ...bus, XDG_DATA_HOME: data, BROWSER, VANTIRO_E2E_SIGN_IN_AS: user.userId };
  const output = [];

  // 1. Signed out: the sign-in page; the browser signs in and the app lands on /sessions.
  let app = await launch(t, env);
  await waitForPath(app.browser, '/auth');
  await clickSignIn(app.browser);
  await waitForPath(app.browser, '/sessions');
  let auth = await authOf(user.userId);
  assert.deepEqual(auth.deviceTokens.map((d) => d.status), ['rotated', 'active'], 'the sign-in token was exchanged and rotated');
  await app.close();
  output.push({ name: 'first run', text: readLog(t) });

  // 2. Restart: signed in from the record, without the browser; the exchange rotated again.
  app = await launch(t, { ...env, BROWSER: '/bin/false' });
  await waitForPath(app.browser, '/sessions');
  auth = await authOf(user.userId);
  assert.deepEqual(auth.deviceTokens.map((d) => d.status), ['rotated', 'rotated', 'active']);
  const files = filesBelow(data).map((f) => ({ name: f.path, text: f.text }));
  assert.ok(files.some((f) => f.name.endsWith(join(APP_ID, 'session-127-0-0-1-8787.json'))), 'the record file exists');
  assertNoToken('data directory', files, await tokensOf(user.userId));

  // 3. Revoked at the service: the next refresh drops the sign-in.
  await service('/__test/revoke', { userId: user.userId });
  await app.browser.execute(() => window.dispatchEvent(new Event('focus')));
  await waitForPath(app.browser, '/auth');
  await app.close();
  output.push({ name: 'second run', text: readLog(t) });

  // 4. The record is empty: a restart shows the sign-in page; sign in again, then sign out.
  app = await launch(t, env);
  await waitForPath(app.browser, '/auth');
  await clickSignIn(app.browser);
  await waitForPath(app.browser, '/sessions');
  await signOut(app.browser);
  await waitForPath(app.browser, '/auth');
  await app.close();
  output.push({ name: 'third run', text: readLog(t) });

  app = await launch(t, { ...env, BROWSER: '/bin/false' });
  await sleep(1500);
  assert.equal(await path(app.browser), '/auth', 'signed out stays signed out');
  await app.close();
  output.push({ name: 'fourth run', text: readLog(t) });

  const tokens = await tokensOf(user.userId);
  assert.ok(tokens.length >= 6);
  assertNoToken('app output', output, tokens);
  assertNoToken('data directory', filesBelow(data).map((f) => ({ name: f.path, text: f.text })), tokens);
});

test('a fresh cached token starts signed in without an exchange', async (t) => {
  await useService(t);
  const user = await newUser();
  const bus = await privateBus(t);
  const data = persistentData(t);
  const env = { ...bus, XDG_DATA_HOME: data, BROWSER, VANTIRO_E2E_SIGN_IN_AS: user.userId };
  let app = await launch(t, env);
  await waitForPath(app.browser, '/auth');
  await clickSignIn(app.browser);
  await waitForPath(app.browser, '/sessions');
  await app.close();
  const before = (await authOf(user.userId)).deviceTokens.length;

  app = await launch(t, { ...env, BROWSER: '/bin/false' });
  await waitForPath(app.browser, '/sessions');
  await sleep(500);
  assert.equal((await authOf(user.userId)).deviceTokens.length, before, 'no exchange at the restart');
});

test('a callback without a device token leaves the sign-in page as it was', async (t) => {
  await useService(t);
  const user = await newUser();
  const bus = await privateBus(t);
  const app = await launch(t, { ...bus, BROWSER, VANTIRO_E2E_SIGN_IN_AS: user.userId, VANTIRO_E2E_BROWSER_MODE: 'drop-device-token' });
  await waitForPath(app.browser, '/auth');
  await clickSignIn(app.browser);
  await waitFor(async () => (await authOf(user.userId)).deviceTokens.length === 1, { what: 'the browser to reach the web app' });
  await sleep(1500);
  assert.equal(await path(app.browser), '/auth');
  assert.deepEqual((await authOf(user.userId)).deviceTokens.map((d) => d.status), ['active'], 'nothing was exchanged');
  assert.ok(await (await app.browser.$('button=Sign in with Vantiro')).isClickable(), 'the button works again');
});

test('a failing service keeps the sign-in; it goes on once the service answers', async (t) => {
  await useService(t);
  const user = await newUser({ accessTtlSeconds: 60 });
  const bus = await privateBus(t);
  const data = persistentData(t);
  const env = { ...bus, XDG_DATA_HOME: data, BROWSER, VANTIRO_E2E_SIGN_IN_AS: user.userId };
  let app = await launch(t, env);
  await waitForPath(app.browser, '/auth');
  await clickSignIn(app.browser);
  await waitForPath(app.browser, '/sessions');
  await app.close();

  await service('/__test/fault', { path: '/auth/device/token', status: 500, body: '<html>upstream down</html>', times: 1 });
  app = await launch(t, { ...env, BROWSER: '/bin/false' });
  await waitForPath(app.browser, '/auth');
  await app.close();
  const statuses = (await authOf(user.userId)).deviceTokens.map((d) => d.status);
  assert.equal(statuses.at(-1), 'active', 'the device token is kept');

  app = await launch(t, { ...env, BROWSER: '/bin/false' });
  await waitForPath(app.browser, '/sessions');
});

test('without a Secret Service the sign-in holds for the run only', async (t) => {
  await useService(t);
  const user = await newUser();
  const bus = await privateBus(t, { keyring: false });
  const data = persistentData(t);
  const env = { ...bus, XDG_DATA_HOME: data, BROWSER, VANTIRO_E2E_SIGN_IN_AS: user.userId };
  let app = await launch(t, env);
  await waitForPath(app.browser, '/auth');
  await clickSignIn(app.browser);
  await waitForPath(app.browser, '/sessions');
  await app.close();
  const log = readLog(t);
  assert.match(log, /\[credentials\] no secret service: tokens are kept in memory only/);

  app = await launch(t, { ...env, BROWSER: '/bin/false' });
  await waitForPath(app.browser, '/auth');
  assertNoToken('data directory', filesBelow(data).map((f) => ({ name: f.path, text: f.text })), await tokensOf(user.userId));
});
