// After the call, in the real webview against the service stand-in: the review of a finished
// meeting with its recording playing, the timeline, the Ask tab, a review still being
// produced, the summary's copy and sharing.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { waitFor } from '../lib/app.mjs';
import { post, resizeWindow, signedInApp, tableRows, text, waitForPath } from './screens/support.mjs';
import { SERVICE } from './support/signin.mjs';

const UI_WAIT_MS = 20_000;
// The review and the recording status poll every 15 s.
const POLL_WAIT_MS = 60_000;

const settle = (browser) => browser.executeAsync((done) => requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(done, 300))));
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

test('a finished meeting opens on its review; the recording plays, moments and the timeline seek it', async (t) => {
  await post('/__test/reviews/reset');
  const { app } = await signedInApp(t);
  const { browser } = app;
  await resizeWindow(browser);
  const row = await browser.$('tr*=Renewal call with Initech');
  await row.waitForExist({ timeout: UI_WAIT_MS });
  await row.click();
  await waitForPath(browser, '/live/evt-ended');
  await waitForSelector(browser, '[data-testid="post-call-review"]');
  await waitForSelector(browser, 'video[data-testid="review-media"]');
  await waitFor(async () => (await browser.execute(() => document.querySelector('[data-testid="review-media"]').readyState)) >= 1, { what: 'the recording metadata' });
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

test('the summary copies its text; sharing sends to the chosen recipients and shows the failed address', async (t) => {
  await post('/__test/reviews/reset');
  const { app } = await signedInApp(t);
  const { browser } = app;
  await resizeWindow(browser);
  await waitFor(async () => (await tableRows(browser)).length >= 12, { ms: UI_WAIT_MS, what: 'the meetings page' });
  await goTo(browser, '/live/evt-ended?tab=summary');
  await waitForSelector(browser, '[data-testid="summary-view"]');
  await click(browser, '[data-testid="copy-summary"]');
  await waitFor(async () => (await text(browser, '[data-testid="copy-summary"]')) === 'Copied', { what: 'the copied label' });
  const copied = await browser.executeAsync((done) => navigator.clipboard.readText().then(done, (e) => done(`refused: ${e}`)));
  assert.ok(copied.startsWith('Call summary\nGlobex is evaluating a replacement'), copied.slice(0, 120));
  assert.ok(copied.includes('\n\nAction items\n- Send the security questionnaire answers (Dana Reyes · Friday)\n- Share a migration plan for 40 reps (Sam)\n- Book a follow-up with finance\n\nNext steps\n'), copied);
  assert.ok(copied.includes('\n\nDecision process\n- Priya recommends'), 'custom section after the key points');
  assert.ok(copied.includes('- Price: The per-seat price is above budget.\n  How it was handled: Offered annual billing.'));
  assert.ok(!copied.includes('duplicate of the action items'));
  for (const [w, h] of [[1200, 800], [800, 560]]) {
    await resizeWindow(browser, w, h);
    await settle(browser);
    await app.screenshot(`summary-${w}-dark`);
  }
  await resizeWindow(browser);

  await click(browser, '[data-testid="share-summary"]');
  await waitForSelector(browser, '[data-testid="share-recipient"]');
  await click(browser, '[data-testid="share-recipient"][data-email="sam@acme.example"]');
  const address = await browser.$('[data-testid="share-address"]');
  await address.setValue('Bounce@Globex.example; new.person@initech.example');
  await browser.keys('Enter');
  await waitFor(async () => (await browser.execute(() => document.querySelectorAll('[data-testid="share-pill"]').length)) === 2, { what: 'two typed addresses' });
  await click(browser, '[data-testid="share-section"][data-key="risks"]');
  await waitForSelector(browser, '[data-testid="share-warning"]');
  await settle(browser);
  await app.screenshot('share-1200-dark');
  await click(browser, '[data-testid="share-send"]');
  await waitFor(async () => (await text(browser, '[data-testid="share-status"]'))?.includes("Some recipients couldn't be reached: bounce@globex.example"), { ms: UI_WAIT_MS, what: 'the failed address' });
  const { shares } = await (await fetch(`${SERVICE}/__test/shares`)).json();
  assert.deepEqual(shares.at(-1).body, {
    organizationId: 'org_acme_7c1d',
    sectionKeys: ['overview', 'risks'],
    teammateUserIds: ['u_sam'],
    externalEmails: ['bounce@globex.example', 'new.person@initech.example'],
  });
  await settle(browser);
  await app.screenshot('share-failed-1200-dark');
  await resizeWindow(browser, 800, 560);
  await settle(browser);
  await app.screenshot('share-800-dark');
  await browser.keys('Escape');
  await lightScheme(browser);
  await resizeWindow(browser);
  await settle(browser);
  await app.screenshot('summary-1200-light');
  await click(browser, '[data-testid="share-summary"]');
  await waitForSelector(browser, '[data-testid="share-recipient"]');
  await settle(browser);
  await app.screenshot('share-1200-light');
});
