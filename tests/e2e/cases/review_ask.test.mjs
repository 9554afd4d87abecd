// After the call, in the real webview against the service stand-in: the review's Ask tab.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { waitFor } from '../lib/app.mjs';
import { post, signedInApp, tableRows, text, waitForPath } from './screens/support.mjs';
import { SERVICE } from './support/signin.mjs';
import { UI_WAIT_MS, settle, resizeWindow, waitForSelector, goTo, openTab, lightScheme } from './support/review.mjs';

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
  for (const [scheme, prepare] of [['dark', null], ['light', lightScheme]]) {
    if (prepare) await prepare(browser);
    for (const [w, h] of [[1200, 800], [800, 560]]) {
      await resizeWindow(browser, w, h);
      await app.screenshot(`review-ask-${w}-${scheme}`);
    }
  }
});

