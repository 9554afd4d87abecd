// After the call, in the real webview against the service stand-in: a review still being
// produced, a recording that turns playable, and reviews that failed.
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

test('a review still being produced fills in as its polls complete; the recording turns playable', async (t) => {
  await post('/__test/review', { calendarEventId: 'evt-qbr', pollsToComplete: 2, recording: { processingPolls: 1 } });
  const { app } = await signedInApp(t);
  const { browser } = app;
  await resizeWindow(browser);
  await goTo(browser, '/live/evt-qbr?tab=analysis');
  await waitForSelector(browser, '[data-testid="review-empty"]');
  assert.match(await text(browser, '[data-testid="review-empty"]'), /Recording is still processing/);
  await settle(browser);
  await app.screenshot('review-producing-1200-dark');
  await waitForSelector(browser, '[data-testid="post-call-review"]', POLL_WAIT_MS);
  await waitForSelector(browser, 'video[data-testid="review-media"]', POLL_WAIT_MS);
  // The H.264/AAC recording plays too.
  await click(browser, '[data-testid="timeline-play"]');
  await waitFor(async () => (await mediaTime(browser)) > 1, { ms: UI_WAIT_MS, what: 'the MP4 recording to play' });
  const polls = await (await fetch(`${SERVICE}/__test/review-polls`)).json();
  assert.ok(polls.reviews['evt-qbr'] >= 2, JSON.stringify(polls));

  // A review that failed shows its reason, never a blank page.
  await goTo(browser, '/live/evt-review-no_buyer?tab=analysis');
  await waitFor(async () => (await text(browser, '[data-testid="review-empty"]'))?.includes('Nobody from the customer side was on this call'), { what: 'the no-buyer reason' });
  await goTo(browser, '/live/evt-review-llm_error?tab=analysis');
  await waitFor(async () => (await text(browser, '[data-testid="review-empty"]'))?.includes('The scoring model timed out.'), { what: 'the service error text' });
});

