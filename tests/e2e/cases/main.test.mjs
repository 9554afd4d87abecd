// The window "main": its configured size and its minimum size.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { launchApp, waitFor, waitForPage } from '../lib/app.mjs';

const viewport = (browser) => browser.execute(() => [window.innerWidth, window.innerHeight]);

test('"main" opens at 1200x800 and cannot be made smaller than 800x560', async (t) => {
  const app = await launchApp(t);
  const { browser } = app;
  await waitForPage(browser);
  assert.equal(await browser.getTitle(), 'Vantiro');
  assert.deepEqual(await viewport(browser), [1200, 800]);

  await browser.setWindowRect(null, null, 600, 400);
  const [w, h] = await waitFor(
    async () => {
      const size = await viewport(browser);
      return size[0] !== 1200 || size[1] !== 800 ? size : null;
    },
    { what: 'the resize to take effect' },
  );
  assert.deepEqual([w, h], [800, 560]);

  await browser.setWindowRect(null, null, 1000, 700);
  await waitFor(async () => (await viewport(browser)).join('x') === '1000x700', { what: 'the window to grow again' });
});
