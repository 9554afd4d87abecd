// The window "main": its configured size and its minimum size.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { launchApp, sleep, waitFor, waitForPage } from '../lib/app.mjs';

const viewport = async (browser) => (await browser.execute(() => [window.innerWidth, window.innerHeight])).join('x');

// The size once it has stopped changing for a second (and differs from `from`).
async function settledSize(browser, from = null) {
  let last = null;
  let since = Date.now();
  return waitFor(
    async () => {
      const now = await viewport(browser);
      if (now !== last) [last, since] = [now, Date.now()];
      const settled = now !== from && Date.now() - since >= 1000;
      if (!settled) await sleep(200);
      return settled ? now : null;
    },
    { what: `the window size to settle${from ? ` away from ${from}` : ''}` },
  );
}

test('"main" appears at the size of its first screen and cannot be made smaller than 800x560', async (t) => {
  const app = await launchApp(t);
  const { browser } = app;
  await waitForPage(browser);
  assert.equal(await browser.getTitle(), 'Vantiro');
  // The window (configured 1200x800) is shown with its first screen: the signed-out page has
  // asked for 440x640 by then, which the 800 px minimum width makes 800x640. The X server's
  // record of the window's creation shows it was never drawn at another size.
  // (A session that starts before "main" exists also has a blank window of the shell's.)
  const main = await waitFor(() => app.toplevels().find((w) => w.title === 'Vantiro'), { what: 'the window "main"' });
  assert.deepEqual(main.created, { width: 800, height: 640 });

  // Let the page finish its own resizing first.
  const before = await settledSize(browser);
  await browser.setWindowRect(null, null, 600, 400);
  const small = before === '800x560' ? before : await settledSize(browser, before);
  assert.equal(small, '800x560');

  await browser.setWindowRect(null, null, 1000, 700);
  assert.equal(await settledSize(browser, small), '1000x700');
});
