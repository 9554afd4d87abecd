// What a page lets go of is collected: leaving the live page ends its streams, and the page's
// process then releases memory with a full collection, which an idle page would otherwise put off.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { randomUUID } from 'node:crypto';
import { waitFor } from '../lib/app.mjs';
import { post, signedInApp } from './screens/support.mjs';

const WAIT_MS = 40_000;

/**
 * Keeps an object through one collection (so a young-generation collection no longer frees it),
 * then drops it; `window.__gcProbe.collected` turns true once a full collection freed it.
 */
function holdAnOldObjectThenDropIt(done) {
  const probe = { collected: false, held: { lines: Array.from({ length: 1000 }, (_, i) => `line ${i}`) } };
  probe.registry = new FinalizationRegistry(() => (probe.collected = true));
  probe.registry.register(probe.held, 'held');
  window.__gcProbe = probe;
  let collections = 0;
  probe.sentinels = new FinalizationRegistry(() => (collections += 1));
  probe.sentinels.register({}, 'sentinel');
  let sink = null;
  const churn = () => {
    if (collections > 0) {
      delete probe.held;
      done(true);
      return;
    }
    for (let i = 0; i < 50_000; i++) sink = { i, next: sink && i % 100 ? sink : null };
    setTimeout(churn, 0);
  };
  churn();
}

test('leaving the live page has the page collect what it held for the meeting', async (t) => {
  const { app } = await signedInApp(t);
  const { browser } = app;
  const calendarEventId = `e2e-${randomUUID()}`;
  await post('/__test/meeting-script', { calendarEventId, chunks: 40, speed: 20 });
  await browser.execute((id) => {
    history.pushState({ botStatus: 'recording' }, '', `/live/${id}`);
    window.dispatchEvent(new PopStateEvent('popstate', { state: { botStatus: 'recording' } }));
  }, calendarEventId);
  await browser.$('[data-testid="transcript-line"]').then((el) => el.waitForExist({ timeout: WAIT_MS }));

  await browser.setTimeout({ script: WAIT_MS });
  assert.equal(await browser.executeAsync(holdAnOldObjectThenDropIt), true);

  await browser.execute(() => {
    history.pushState({}, '', '/sessions');
    window.dispatchEvent(new PopStateEvent('popstate', { state: {} }));
  });
  await waitFor(() => browser.execute(() => window.__gcProbe.collected || null), {
    ms: 20_000,
    what: 'the dropped object to be collected after the live page was left',
  });
});
