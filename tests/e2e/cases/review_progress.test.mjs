// After the call, in the real webview against the service stand-in: a review still being
// produced, a recording that turns playable, and reviews that failed.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { waitFor } from '../lib/app.mjs';
import { post, signedInApp, tableRows, text, waitForPath } from './screens/support.mjs';
import { SERVICE } from './support/signin.mjs';
import { UI_WAIT_MS, POLL_WAIT_MS, settle, resizeWindow, waitForSelector, mediaTime, click, goTo } from './support/review.mjs';

test('a review still being produced fills in as its polls complete; the recording turns playable; MP4 and VP9 recordings play', async (t) => {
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

  // And a VP9/Opus one: WebKit decodes its frames and it plays.
  await post('/__test/review', { calendarEventId: 'evt-review-vp9', kind: 'completed', recording: { verdict: 'playable', mediaKind: 'video', file: 'call-vp9.webm', processingPolls: 0 } });
  await goTo(browser, '/live/evt-review-vp9?tab=analysis');
  await waitFor(async () => (await browser.execute(() => document.querySelector('[data-testid="review-media"]')?.currentSrc ?? '')).endsWith('/media/call-vp9.webm'), { ms: UI_WAIT_MS, what: 'the VP9 recording' });
  await waitFor(async () => (await browser.execute(() => document.querySelector('[data-testid="review-media"]').readyState)) >= 1, { ms: POLL_WAIT_MS, what: 'the VP9 recording metadata' });
  assert.equal(await browser.execute(() => document.querySelector('[data-testid="review-media"]').error), null);
  await click(browser, '[data-testid="timeline-play"]');
  await waitFor(async () => (await mediaTime(browser)) > 1, { ms: UI_WAIT_MS, what: 'the VP9 recording to play' });
  await click(browser, '[data-testid="timeline-play"]');
  const vp9Video = await browser.execute(() => {
    const v = document.querySelector('[data-testid="review-media"]');
    return { width: v.videoWidth, height: v.videoHeight, duration: Math.round(v.duration) };
  });
  assert.deepEqual(vp9Video, { width: 320, height: 180, duration: 300 });

  // A review that failed shows its reason, never a blank page.
  await goTo(browser, '/live/evt-review-no_buyer?tab=analysis');
  await waitFor(async () => (await text(browser, '[data-testid="review-empty"]'))?.includes('Nobody from the customer side was on this call'), { what: 'the no-buyer reason' });
  await goTo(browser, '/live/evt-review-llm_error?tab=analysis');
  await waitFor(async () => (await text(browser, '[data-testid="review-empty"]'))?.includes('The scoring model timed out.'), { what: 'the service error text' });
});

