// What the review's end-to-end cases share: waits, clicks, navigation and the review's tabs.
import { waitFor } from '../../lib/app.mjs';

export const UI_WAIT_MS = 20_000;
// The review and the recording status poll every 15 s.
export const POLL_WAIT_MS = 60_000;

// Two frames and a moment before a screenshot. A window that another covers gets no frames,
// so a bounded timeout ends the wait too.
export const settle = (browser) =>
  browser.executeAsync((done) => {
    const end = setTimeout(done, 1500);
    requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(() => (clearTimeout(end), done()), 300)));
  });
/** The window at a size, once the page has laid itself out at it. */
export async function resizeWindow(browser, width = 1200, height = 800) {
  await browser.setWindowRect(null, null, width, height);
  await waitFor(async () => (await browser.execute(() => [innerWidth, innerHeight])).join() === `${width},${height}`, { what: `the window at ${width}x${height}` });
  await settle(browser);
}
export const exists = (browser, selector) => browser.execute((s) => !!document.querySelector(s), selector);
export const waitForSelector = (browser, selector, ms = UI_WAIT_MS) => waitFor(() => exists(browser, selector), { ms, what: selector });
export const mediaTime = (browser) => browser.execute(() => document.querySelector('[data-testid="review-media"]')?.currentTime ?? -1);
export const click = async (browser, selector) => {
  const el = await browser.$(selector);
  await el.waitForClickable({ timeout: UI_WAIT_MS });
  await el.click();
};

/** Client-side navigation, as a link inside the app would do it. */
export const goTo = (browser, path) =>
  browser.execute((p) => {
    history.pushState(null, '', p);
    dispatchEvent(new PopStateEvent('popstate'));
  }, path);

export async function lightScheme(browser) {
  await click(browser, '[data-testid="user-button"]');
  await click(browser, '[data-testid="pref-color-scheme"]');
  await waitFor(async () => (await browser.execute(() => document.documentElement.getAttribute('data-mantine-color-scheme'))) === 'light', { what: 'the light scheme' });
  await browser.keys('Escape');
}

export async function openTab(browser, key) {
  await click(browser, `[data-testid="review-tab-${key}"]`);
  await waitFor(async () => (await browser.$(`[data-testid="review-tab-${key}"]`).getAttribute('aria-selected')) === 'true', { what: `the ${key} tab` });
}
