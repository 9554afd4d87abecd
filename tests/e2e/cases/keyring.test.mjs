// The sign-in and the Secret Service: a locked keyring at start and at sign-in, and no
// Secret Service at all.
import { after, test } from 'node:test';
import assert from 'node:assert/strict';
import {
  BROWSER,
  assertNoToken,
  clickSignIn,
  filesOf,
  launch,
  newUser,
  path,
  persistentData,
  privateBus,
  readLog,
  signedInUser,
  stopService,
  tokensOf,
  useService,
  waitForPath,
} from './support/signin.mjs';

after(stopService);

test('a locked keyring shows the sign-in page and loses nothing; unlocked, the sign-in is back', async (t) => {
  const { bus, env } = await signedInUser(t);
  const locked = await bus.lock();
  assert.equal(locked.code, 0, locked.out);
  let app = await launch(t, env);
  await waitForPath(app.browser, '/auth', 20_000);
  await app.close();

  await bus.restartKeyring();
  app = await launch(t, env);
  await waitForPath(app.browser, '/sessions');
  await app.close();
});

test('signing in with a locked keyring says why and records nothing; unlocked, a retry signs in', async (t) => {
  await useService();
  const user = await newUser();
  const bus = await privateBus(t);
  const locked = await bus.lock();
  assert.equal(locked.code, 0, locked.out);
  const app = await launch(t, { ...bus.env, BROWSER, VANTIRO_E2E_SIGN_IN_AS: user.userId });
  await waitForPath(app.browser, '/auth');
  await clickSignIn(app.browser);
  const alert = await app.browser.$('[data-testid="auth-store-error"]');
  await alert.waitForDisplayed({ timeout: 20_000 });
  assert.match(await alert.getText(), /^Could not save your sign-in: .*locked collection/);
  await app.screenshot('locked-keyring');
  assert.equal(await path(app.browser), '/auth');
  assert.ok(filesOf(app.dirs.data).every((f) => !f.text.includes(user.userId)), 'nothing was recorded');

  await bus.restartKeyring();
  await clickSignIn(app.browser);
  await waitForPath(app.browser, '/sessions');
  await app.close();
});

test('without a Secret Service the sign-in holds for the run only', async (t) => {
  await useService();
  const user = await newUser();
  const bus = await privateBus(t, { keyring: false });
  const data = persistentData(t);
  const env = { ...bus.env, XDG_DATA_HOME: data, BROWSER, VANTIRO_E2E_SIGN_IN_AS: user.userId };
  let app = await launch(t, env);
  await waitForPath(app.browser, '/auth');
  await clickSignIn(app.browser);
  await waitForPath(app.browser, '/sessions');
  await app.close();
  assert.match(readLog(t), /\[credentials\] no secret service: tokens are kept in memory only/);

  app = await launch(t, { ...env, BROWSER: '/bin/false' });
  await waitForPath(app.browser, '/auth');
  assertNoToken('data directory', filesOf(data), await tokensOf(user.userId));
  await app.close();
});
