// Meeting notifications in the real application: the native stream against the service
// stand-in, notifications on a notification server of the tests' own (a private bus), clicks
// acted on by the page, a 401 that stops the stream until the next token, and sign-out.
import { after, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { ORIGIN, recordEvent, recordedEvents, waitFor } from '../lib/app.mjs';
import { BROWSER, clickSignIn, launch, newUser, privateBus, service, signOut, stopService, useService, waitForPath } from './support/signin.mjs';
import { WAIT_MS, notificationServer, push, streamsOf } from './support/notifications.mjs';

after(stopService);

/** Closes the widget window from its own page. */
async function closeWidget(app) {
  const { browser } = app;
  const start = await browser.getWindowHandle();
  for (const handle of await browser.getWindowHandles()) {
    await browser.switchToWindow(handle);
    if ((await browser.getUrl().catch(() => '')).startsWith(`${ORIGIN}/widget/`)) {
      // After the script has answered: the page goes with its window.
      await browser.execute(() => {
        setTimeout(() => window.__vantiroE2E.invoke('plugin:window|close', {}).catch(() => {}), 100);
      });
      break;
    }
  }
  await browser.switchToWindow(start);
  await waitFor(async () => (await browser.getWindowHandles()).length === 1, { what: 'the widget to close' });
}

// The app's top-level windows other than "main" (the widget has an empty title).
const widgetHandle = async (browser) => {
  const start = await browser.getWindowHandle();
  try {
    for (const handle of await browser.getWindowHandles()) {
      await browser.switchToWindow(handle);
      const url = await browser.getUrl().catch(() => '');
      if (url.startsWith(`${ORIGIN}/widget/`)) return url.slice(ORIGIN.length);
    }
    return null;
  } finally {
    await browser.switchToWindow(start);
  }
};

test('meeting notifications end to end', async (t) => {
  await useService();
  const user = await newUser({ firstName: 'Noa', lastName: 'Tifer' });
  const bus = await privateBus(t);
  const notifd = await notificationServer(t, bus.env);
  const app = await launch(t, { ...bus.env, BROWSER, VANTIRO_E2E_SIGN_IN_AS: user.userId });
  const { browser } = app;
  const signIn = async () => {
    await waitForPath(browser, '/auth', WAIT_MS);
    await clickSignIn(browser);
    await waitForPath(browser, '/sessions', WAIT_MS);
    await waitFor(async () => (await streamsOf(user.userId)).open === 1, { ms: WAIT_MS, what: 'the notification stream' });
  };
  const toggleAutoOpen = async () => {
    await (await browser.$('[data-testid="user-button"]')).click();
    const toggle = await browser.$('[data-testid="pref-auto-open"]');
    await toggle.waitForClickable({ timeout: WAIT_MS });
    await toggle.click();
    await browser.keys('Escape');
  };
  await signIn();

  await t.test('a meeting that starts raises its notification and, with auto-open on, opens the widget', async () => {
    await toggleAutoOpen();
    const event = await push(user.userId, { type: 'meeting-starting', calendarEventId: 'evt-auto', title: 'Pipeline review "Q3"' });
    const shown = await notifd.waitFor('Meeting: Pipeline review "Q3"');
    assert.equal(shown.body, 'Want Zuvo to coach you on "Pipeline review "Q3""?');
    assert.deepEqual(shown.actions, ['default', 'Join Meeting', 'open-widget', 'Join Meeting']);
    assert.equal(shown.app, 'com.vantiro.app');
    assert.equal(await waitFor(() => widgetHandle(browser), { ms: WAIT_MS, what: 'the widget window' }), '/widget/evt-auto');
    // The same id again shows nothing more.
    await push(user.userId, { ...event, title: 'again' });
    await push(user.userId, { type: 'post-call-analysis-ready', calendarEventId: 'evt-marker', title: 'Marker' });
    await notifd.waitFor('Call analysis ready');
    assert.equal(notifd.shown.filter((n) => n.summary.startsWith('Meeting: ')).length, 1);
    // Auto-open off again, and the widget closed, for the cases below.
    await toggleAutoOpen();
    await closeWidget(app);
  });

  await t.test('"Join Meeting" while "main" is hidden opens the widget on that meeting, at its remembered size', async () => {
    // The width the user gave the widget last (both windows share the page's storage).
    await browser.execute(() => localStorage.setItem('widget-expanded-size', JSON.stringify({ w: 530, h: 420, manualH: true })));
    await push(user.userId, { type: 'meeting-starting', calendarEventId: 'evt-join', title: 'Join me' });
    const shown = await notifd.waitFor('Meeting: Join me');
    assert.equal(await widgetHandle(browser), null, 'auto-open is off');
    // The page may not hide its own window; the X server unmaps it, as hiding it does.
    const main = app.toplevels().find((w) => w.title === 'Vantiro');
    assert.ok(main, 'the window "main" on the X server');
    execFileSync('xdotool', ['windowunmap', '--sync', main.id], { timeout: 10_000 });
    notifd.action(shown.id, 'open-widget');
    assert.equal(
      await waitFor(async () => ((await widgetHandle(browser)) === '/widget/evt-join' ? '/widget/evt-join' : null), { ms: WAIT_MS, what: 'the widget on evt-join' }),
      '/widget/evt-join',
    );
    const widget = app.toplevels().filter((w) => w.title !== 'Vantiro').at(-1);
    assert.equal(widget?.created.width, 530);
    execFileSync('xdotool', ['windowmap', '--sync', main.id], { timeout: 10_000 });
    await browser.execute(() => localStorage.removeItem('widget-expanded-size'));
  });

  await t.test('"View Call Analysis" shows the meeting\'s analysis in "main"', async () => {
    await push(user.userId, { type: 'post-call-analysis-ready', calendarEventId: 'evt-ended', title: 'Kickoff' });
    const shown = await waitFor(() => notifd.shown.find((n) => n.body === 'Your coaching report for "Kickoff" is ready.'), { ms: WAIT_MS, what: 'the analysis notification' });
    assert.deepEqual(shown.actions, ['default', 'View Call Analysis', 'open-analysis', 'View Call Analysis']);
    notifd.action(shown.id, 'open-analysis');
    await waitForPath(browser, '/live/evt-ended?tab=analysis', WAIT_MS);
    await waitFor(() => browser.execute(() => Boolean(document.querySelector('[data-testid="live-session-page"]'))), { ms: WAIT_MS, what: 'the live page' });
    await browser.executeAsync((done) => requestAnimationFrame(() => requestAnimationFrame(() => done())));
    await app.screenshot('analysis-from-notification');
  });

  await t.test('a 401 stops the stream until the next token; then it runs again', async () => {
    await recordEvent(app, 'notification:stream:error');
    const before = (await streamsOf(user.userId)).connections.length;
    await service('/__test/notifications/unauthorized', { userId: user.userId, times: 1 });
    await service('/__test/notifications/drop', { userId: user.userId });
    await waitFor(async () => (await recordedEvents(app, 'notification:stream:error')).some((e) => e.kind === 'unauthorized'), {
      ms: WAIT_MS,
      what: 'the unauthorized stream error in the page',
    });
    assert.equal((await streamsOf(user.userId)).open, 0);
    // The next token (a new sign-in) starts it again; the refused token is not tried again.
    await signOut(browser);
    await signIn();
    const since = (await streamsOf(user.userId)).connections.slice(before);
    const refused = since.findIndex((c) => c.status === 401);
    assert.ok(refused >= 0);
    assert.deepEqual(since.slice(refused + 1).map((c) => [c.status, c.token === since[refused].token]), [[200, false]]);
  });

  await t.test('signing out stops the stream', async () => {
    await signOut(browser);
    await waitForPath(browser, '/auth', WAIT_MS);
    await waitFor(async () => (await streamsOf(user.userId)).open === 0, { ms: WAIT_MS, what: 'the stream to close' });
  });
});
