// The review's screens in the real webview against the service stand-in: each tab, the
// timeline collapsed and its speakers, a review still being produced and one that failed, in both
// colour schemes, at 1200x800 and the minimum size.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { waitFor } from '../lib/app.mjs';
import { post, signedInApp, tableRows, text, waitForPath } from './screens/support.mjs';
import { SERVICE } from './support/signin.mjs';
import { settle, resizeWindow, waitForSelector, click, goTo, lightScheme, openTab } from './support/review.mjs';

test('the review at each tab, timeline collapsed and speakers shown, both schemes, two sizes', async (t) => {
  await post('/__test/reviews/reset');
  t.after(() => post('/__test/reviews/reset'));
  await post('/__test/review', { calendarEventId: 'evt-qbr', kind: 'producing', pollsToComplete: 1000, recording: { verdict: 'playable', mediaKind: 'video', file: 'call.mp4', processingPolls: 1000 } });
  await post('/__test/review', { calendarEventId: 'evt-failed', kind: 'failed', reason: 'no_buyer', recording: { verdict: 'none' } });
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
      // A review still being produced, with its recording still processing; one that failed.
      await goTo(browser, '/live/evt-qbr?tab=analysis');
      await waitFor(async () => (await text(browser, '[data-testid="review-empty"]'))?.includes('Recording is still processing'), { what: 'the producing state' });
      await settle(browser);
      await app.screenshot(`review-producing-${w}-${scheme}`);
      await goTo(browser, '/live/evt-failed?tab=analysis');
      await waitFor(async () => (await text(browser, '[data-testid="review-empty"]'))?.includes('Nobody from the customer side was on this call'), { what: 'the no-buyer reason' });
      await settle(browser);
      await app.screenshot(`review-failed-${w}-${scheme}`);
      await goTo(browser, '/live/evt-ended?tab=analysis');
      await waitForSelector(browser, 'video[data-testid="review-media"]');
    }
  }
  assert.equal(await browser.execute(() => localStorage.getItem('vantiro.review.timeline.open')), 'true');
});
