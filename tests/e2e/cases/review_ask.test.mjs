// After the call, in the real webview against the service stand-in: the review's Ask tab.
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

test('the Ask tab posts a question and shows its answer', async (t) => {
  const { app } = await signedInApp(t);
  const { browser } = app;
  await resizeWindow(browser);
  await goTo(browser, '/live/evt-ended?tab=analysis');
  await waitForSelector(browser, '[data-testid="post-call-review"]');
  await openTab(browser, 'ask');
  await waitFor(async () => (await text(browser, '[data-testid="post-call-ask"]'))?.includes('Ask me anything about this call'), { what: 'the empty thread' });
  const box = await browser.$('textarea[aria-label="Ask Zuvo"]');
  await box.setValue('What did the buyer worry about most?');
  await browser.keys('Enter');
  await waitFor(async () => (await text(browser, '[data-testid="post-call-ask"]'))?.includes('What did the buyer worry about most?'), { what: 'the question' });
  await waitFor(async () => /Acknowledge|Ask:|Summarise/.test((await text(browser, '[data-testid="post-call-ask"]')) ?? ''), { ms: UI_WAIT_MS, what: 'the answer' });
  const asks = await (await fetch(`${SERVICE}/__test/asks`)).json();
  assert.ok(asks.asks.some((a) => a.calendarEventId === 'evt-ended' && a.message === 'What did the buyer worry about most?'));
  for (const scheme of ['dark']) {
    await settle(browser);
    await app.screenshot(`review-ask-1200-${scheme}`);
  }
});

