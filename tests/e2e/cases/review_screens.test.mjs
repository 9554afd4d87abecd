// The review's screens in the real webview against the service stand-in: each tab, the
// timeline collapsed and its speakers, in both colour schemes, at 1200x800 and the minimum size.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { waitFor } from '../lib/app.mjs';
import { post, signedInApp, tableRows, text, waitForPath } from './screens/support.mjs';
import { SERVICE } from './support/signin.mjs';

const UI_WAIT_MS = 20_000;
// The review and the recording status poll every 15 s.
const POLL_WAIT_MS = 60_000;

// Two frames and a moment before a screenshot. A window that another covers gets no frames,
// so a bounded timeout ends the wait too.
const settle = (browser) =>
  browser.executeAsync((done) => {
    const end = setTimeout(done, 1500);
    requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(() => (clearTimeout(end), done()), 300)));
  });
/** The window at a size, once the page has laid itself out at it. */
async function resizeWindow(browser, width = 1200, height = 800) {
  await browser.setWindowRect(null, null, width, height);
  await waitFor(async () => (await browser.execute(() => [innerWidth, innerHeight])).join() === `${width},${height}`, { what: `the window at ${width}x${height}` });
  await settle(browser);
}
const exists = (browser, selector) => browser.execute((s) => !!document.querySelector(s), selector);
const waitForSelector = (browser, selector, ms = UI_WAIT_MS) => waitFor(() => exists(browser, selector), { ms, what: selector });
const mediaTime = (browser) => browser.execute(() => document.querySelector('[data-testid="review-media"]')?.currentTime ?? -1);
const click = async (browser, selector) => {
  const el = await browser.$(selector);
  await el.waitForClickable({ timeout: UI_WAIT_MS });
  await el.click();
};

/** Client-side navigation, as a link inside the app would do it. */
const goTo = (browser, path) =>
  browser.execute((p) => {
    history.pushState(null, '', p);
    dispatchEvent(new PopStateEvent('popstate'));
  }, path);

async function lightScheme(browser) {
  await click(browser, '[data-testid="user-button"]');
  await click(browser, '[data-testid="pref-color-scheme"]');
  await waitFor(async () => (await browser.execute(() => document.documentElement.getAttribute('data-mantine-color-scheme'))) === 'light', { what: 'the light scheme' });
  await browser.keys('Escape');
}

async function openTab(browser, key) {
  await click(browser, `[data-testid="review-tab-${key}"]`);
  await waitFor(async () => (await browser.$(`[data-testid="review-tab-${key}"]`).getAttribute('aria-selected')) === 'true', { what: `the ${key} tab` });
}

test('the review at each tab, timeline collapsed and speakers shown, both schemes, two sizes', async (t) => {
  await post('/__test/reviews/reset');
  const { app } = await signedInApp(t);
  const { browser } = app;
  await resizeWindow(browser);
  await goTo(browser, '/live/evt-ended?tab=analysis');
  await waitForSelector(browser, '[data-testid="post-call-review"]');
  await waitForSelector(browser, 'video[data-testid="review-media"]');
  // Screens: each tab, the timeline collapsed, both schemes, 1200 and the minimum width.
  for (const [scheme, prepare] of [['dark', null], ['light', lightScheme]]) {
    if (prepare) await prepare(browser);
    for (const [w, h] of [[1200, 800], [800, 560]]) {
      await resizeWindow(browser, w, h);
      for (const tab of ['overview', 'coaching', 'buyer', 'objection']) {
        await openTab(browser, tab);
        await settle(browser);
        await app.screenshot(`review-${tab}-${w}-${scheme}`);
      }
      await click(browser, '[data-testid="timeline-toggle"]');
      await waitFor(async () => (await browser.$('[data-testid="review-timeline"]').getAttribute('data-expanded')) === 'false', { what: 'the timeline collapsed' });
      await settle(browser);
      await app.screenshot(`review-timeline-collapsed-${w}-${scheme}`);
      await click(browser, '[data-testid="timeline-toggle"]');
      if (w === 1200) {
        await click(browser, '[data-testid="speakers-toggle"]');
        await settle(browser);
        await app.screenshot(`review-speakers-${w}-${scheme}`);
        await click(browser, '[data-testid="speakers-toggle"]');
      }
    }
  }
  assert.equal(await browser.execute(() => localStorage.getItem('vantiro.review.timeline.open')), 'true');
});
