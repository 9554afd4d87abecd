// After the call, in the real webview against the service stand-in: the review of a finished
// meeting with its recording playing, moments and the timeline seeking it; its screens.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { waitFor } from '../lib/app.mjs';
import { post, signedInApp, tableRows, text, waitForPath } from './screens/support.mjs';
import { SERVICE } from './support/signin.mjs';
import { UI_WAIT_MS, POLL_WAIT_MS, resizeWindow, waitForSelector, mediaTime, click } from './support/review.mjs';

test('a finished meeting opens on its review; the recording plays, moments and the timeline seek it', async (t) => {
  await post('/__test/reviews/reset');
  const { app } = await signedInApp(t);
  const { browser } = app;
  await resizeWindow(browser);
  const row = await browser.$('tr*=Renewal call with Initech');
  await row.waitForExist({ timeout: UI_WAIT_MS });
  await (await row.$('button=View')).click();
  await waitForPath(browser, '/live/evt-ended');
  await waitForSelector(browser, '[data-testid="post-call-review"]');
  await waitForSelector(browser, 'video[data-testid="review-media"]');
  // The stand-in makes its recordings on first use: the first load may wait for that.
  await waitFor(async () => (await browser.execute(() => document.querySelector('[data-testid="review-media"]').readyState)) >= 1, { ms: POLL_WAIT_MS, what: 'the recording metadata' });
  assert.equal(await text(browser, '[data-testid="timeline-clock"]'), '0:00 / 5:00');

  // Play: WebKit decodes the VP8/Opus recording and the playhead moves.
  await click(browser, '[data-testid="timeline-play"]');
  await waitFor(async () => (await mediaTime(browser)) > 1, { ms: UI_WAIT_MS, what: 'the recording to play' });
  await waitFor(async () => (await text(browser, '[data-testid="timeline-clock"]'))?.startsWith('0:01'), { what: 'the playhead to follow' });
  await click(browser, '[data-testid="timeline-play"]');
  await waitFor(async () => browser.execute(() => document.querySelector('[data-testid="review-media"]').paused), { what: 'the pause' });

  // A buyer marker opens the Insights tab at that moment and seeks the recording to it (1:58).
  await click(browser, '[data-testid="timeline-marker"][data-moment-id="buyer-1"]');
  await waitFor(async () => (await browser.$('[data-testid="review-tab-buyer"]').getAttribute('aria-selected')) === 'true', { what: 'the Insights tab' });
  await waitFor(async () => Math.abs((await mediaTime(browser)) - 118) < 0.5, { what: 'the seek to 1:58' });
  assert.equal(await browser.execute(() => document.querySelector('[data-moment-id="buyer-1"][data-testid="moment-item"]').dataset.open), 'true');

  // Scrubbing: a click at the middle of the slider, then the arrow keys.
  const slider = await browser.$('[data-testid="timeline-slider"]');
  await slider.click({ x: 0, y: 0 });
  await waitFor(async () => Math.abs((await mediaTime(browser)) - 150) < 1, { what: 'the scrub to the middle' });
  await browser.keys('ArrowRight');
  await browser.keys('ArrowRight');
  await waitFor(async () => Math.abs((await mediaTime(browser)) - 160) < 1.5, { what: 'two steps of 5 s' });
  await browser.keys('Home');
  await waitFor(async () => (await mediaTime(browser)) < 0.5, { what: 'Home' });
  assert.equal(await browser.$('[data-testid="timeline-slider"]').getAttribute('aria-valuemax'), '300000');

  // A rail moment row seeks too.
  await (await browser.$('label*=All moments')).click();
  await waitForSelector(browser, '[data-testid="rail-moment"]');
  await click(browser, '[data-testid="rail-moment"]:nth-of-type(2)');
  await waitFor(async () => Math.abs((await mediaTime(browser)) - 40) < 0.5 || Math.abs((await mediaTime(browser)) - 58) < 0.5, { what: 'the seek from the rail' });
});

