// After the call, in the real webview against the service stand-in: a review still being
// produced, a recording that turns playable, and reviews that failed.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { waitFor } from '../lib/app.mjs';
import { post, signedInApp, tableRows, text, waitForPath } from './screens/support.mjs';
import { SERVICE } from './support/signin.mjs';
import { UI_WAIT_MS, POLL_WAIT_MS, settle, resizeWindow, waitForSelector, mediaTime, click, goTo } from './support/review.mjs';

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

