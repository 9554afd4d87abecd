// The window "main": its minimum size, and the size the sign-in page asks for.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { launchApp, waitFor, waitForPage } from '../lib/app.mjs';

const viewport = (browser) => browser.execute(() => [window.innerWidth, window.innerHeight]);

test('"main" shows the sign-in page at 440x640 within its minimum of 800x560', async (t) => {
  const app = await launchApp(t);
  const { browser } = app;
  await waitForPage(browser);
  assert.equal(await browser.getTitle(), 'Vantiro');
  // Signed out, the page opens on the sign-in page, which asks for 440x640: the window's
  // minimum width keeps it at 800.
  await waitFor(async () => (await viewport(browser)).join('x') === '800x640', { what: 'the sign-in page size' });

  await browser.setWindowRect(null, null, 600, 400);
  const [w, h] = await waitFor(
    async () => {
      const size = await viewport(browser);
      return size[0] !== 800 || size[1] !== 640 ? size : null;
    },
    { what: 'the resize to take effect' },
  );
  assert.deepEqual([w, h], [800, 560]);

  await browser.setWindowRect(null, null, 1000, 700);
  await waitFor(async () => (await viewport(browser)).join('x') === '1000x700', { what: 'the window to grow again' });
});
