// What a page lets go of is collected: leaving the live page ends its streams, and the page's
// process then releases memory with a full collection, which an idle page would otherwise put off;
// a screen left alone for a while after the page moved to it gives back what building it left.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { randomUUID } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { descendants, waitFor } from '../lib/app.mjs';
import { openLivePage } from './support/signin.mjs';
import { post, signedInApp } from './screens/support.mjs';

const WAIT_MS = 40_000;
// What the screen's release gives back at least: 12-15 MiB alone, about 10 on a loaded machine,
// where less is compiled while the screen is built.
const GIVEN_BACK_MIB = 6;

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
  await openLivePage(browser, calendarEventId);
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

/** PSS of the app's web process, in MiB. */
function webProcessPssMiB(app) {
  const web = descendants(app.pid()).find((pid) => {
    try {
      return readFileSync(`/proc/${pid}/comm`, 'utf8').startsWith('WebKitWebProces');
    } catch {
      return false;
    }
  });
  assert.ok(web, 'the web process');
  return Number(/^Pss:\s+(\d+)/m.exec(readFileSync(`/proc/${web}/smaps_rollup`, 'utf8'))[1]) / 1024;
}

test('a screen left alone for a while has the page give back what building it left behind', async (t) => {
  const { app } = await signedInApp(t);
  const { browser } = app;
  // The screen's first moments build it: module code, compiled code, caches. While the user
  // scrolls (the real pointer, over the window), the page keeps them; once its memory holds
  // still, no more input, and the page drops what was built. A full collection alone would give
  // back next to nothing. The scrolling starts as the page arrives on the screen, before its
  // table is drawn: a slow machine may take longer to draw it than the page waits for quiet.
  const main = app.toplevels().find((w) => w.title === 'Vantiro');
  assert.ok(main, 'the window "main" on the X server');
  const scroll = () => execFileSync('xdotool', ['mousemove', '--window', main.id, '600', '400', 'click', '4'], { timeout: 10_000 });
  await waitFor(
    async () => {
      scroll();
      return (await browser.$$('[data-testid="status-dot"]')).length > 0 || null;
    },
    { ms: WAIT_MS, interval: 2000, what: 'the meetings table' },
  );
  const samples = [webProcessPssMiB(app)];
  await waitFor(
    async () => {
      scroll();
      samples.push(webProcessPssMiB(app));
      const recent = samples.slice(-4);
      return (recent.length === 4 && Math.max(...recent) - Math.min(...recent) < 2) || null;
    },
    { ms: 60_000, interval: 2000, what: "the web process's memory to hold still" },
  );
  const built = webProcessPssMiB(app);
  let left = built;
  await waitFor(() => built - (left = webProcessPssMiB(app)) >= GIVEN_BACK_MIB || null, {
    ms: WAIT_MS,
    what: `the web process to give back memory (it had ${built.toFixed(1)} MiB)`,
  });
  t.diagnostic(`web process: ${built.toFixed(1)} MiB built, ${left.toFixed(1)} MiB after`);
});
