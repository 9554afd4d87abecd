// The window "main": its configured size and its minimum size, and its first screen.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { launchApp, sleep, waitFor, waitForPage } from '../lib/app.mjs';
import { pixelsApart, stillPicture, windowPicture } from './support/pictures.mjs';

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

test('signed out, "main" starts with the build\u2019s copy of the sign-in card, the same picture as the page\u2019s own', async (t) => {
  const app = await launchApp(t);
  const { browser } = app;
  await waitForPage(browser);
  // The page's own card has taken over: the copy is gone, the one button is the page's.
  await waitFor(
    () =>
      browser.execute(
        () => !document.getElementById('static-sign-in') && document.querySelectorAll('button').length === 1 && !!document.querySelector('#root button'),
      ),
    { what: 'the page\u2019s own card in place of the copy' },
  );
  // The build's copies, one per language, read as the page reads them.
  const languages = await browser.executeAsync((done) => {
    fetch(window.__vantiroE2E.signInCopies)
      .then((r) => r.text())
      .then((text) => {
        window.__copies = document.createElement('template');
        window.__copies.innerHTML = text;
        done([...window.__copies.content.querySelectorAll('template[data-first-screen="sign-in"]')].map((c) => c.lang));
      }, (e) => done(String(e)));
  });
  assert.deepEqual(languages, ['en', 'es', 'it', 'el', 'pt']);

  // The English copy laid over the page's card, as the page shows it at start, changes no pixel.
  const [width, height] = (await viewport(browser)).split('x').map(Number);
  const dir = mkdtempSync(join(tmpdir(), 'vantiro-first-screen-'));
  t.after(() => rmSync(dir, { recursive: true, force: true }));
  const page = await stillPicture(dir, 'page', (file) => windowPicture(file, { width, height }));
  await browser.executeAsync((done) => {
    const holder = document.createElement('div');
    holder.style.cssText = 'position:fixed;inset:0;z-index:2147483647';
    const still = document.createElement('style');
    still.textContent = '* { transition: none !important; }';
    const styles = window.__copies.content.querySelector('template[data-first-screen="sign-in-styles"]');
    const card = window.__copies.content.querySelector('template[data-first-screen="sign-in"][lang="en"]');
    holder.append(still, styles.content.cloneNode(true), card.content.cloneNode(true));
    document.body.append(holder);
    requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(done, 200)));
  });
  const copy = windowPicture(join(dir, 'copy.png'), { width, height });
  assert.equal(pixelsApart(page, copy), 0, 'the copy and the page\u2019s card differ');
});
