// Meeting notifications across a restart of the application: an id shown before is remembered.
import { after, test } from 'node:test';
import assert from 'node:assert/strict';
import { waitFor } from '../lib/app.mjs';
import { BROWSER, clickSignIn, launch, newUser, persistentData, privateBus, stopService, useService, waitForPath } from './support/signin.mjs';
import { WAIT_MS, notificationServer, push, streamsOf } from './support/notifications.mjs';

after(stopService);

test('a notification shown before a restart is not shown again after it', async (t) => {
  await useService();
  const user = await newUser({ firstName: 'Ren', lastName: 'Start' });
  const bus = await privateBus(t);
  const notifd = await notificationServer(t, bus.env);
  const data = persistentData(t);
  const env = { ...bus.env, XDG_DATA_HOME: data, BROWSER, VANTIRO_E2E_SIGN_IN_AS: user.userId };
  // An open stream of the user that was requested after the first `since` requests.
  const streamOpen = (since) =>
    waitFor(
      async () => {
        const { connections, open } = await streamsOf(user.userId);
        return open === 1 && connections.slice(since).some((c) => c.status === 200);
      },
      { ms: WAIT_MS, what: 'an open notification stream' },
    );

  let app = await launch(t, env);
  await waitForPath(app.browser, '/auth', WAIT_MS);
  await clickSignIn(app.browser);
  await waitForPath(app.browser, '/sessions', WAIT_MS);
  await streamOpen(0);
  const event = await push(user.userId, { type: 'post-call-analysis-ready', calendarEventId: 'evt-once', title: 'Once' });
  await notifd.waitFor('Call analysis ready');
  await app.close();
  const before = (await streamsOf(user.userId)).connections.length;

  // Signed in again from the record; the service sends the same notification, then another.
  app = await launch(t, { ...env, BROWSER: '/bin/false' });
  await waitForPath(app.browser, '/sessions', WAIT_MS);
  await streamOpen(before);
  await push(user.userId, event);
  await push(user.userId, { type: 'meeting-starting', calendarEventId: 'evt-next', title: 'Next' });
  await notifd.waitFor('Meeting: Next');
  assert.deepEqual(notifd.shown.map((n) => n.summary), ['Call analysis ready', 'Meeting: Next']);
});
