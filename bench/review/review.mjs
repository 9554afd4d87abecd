// See bench/review/run.sh. For a large review and the seeded short one, in the same run:
// - first render: from the tab switch to the end of the first frame that shows the review
//   (its code and the session review are already loaded: the summary tab was shown first);
// - scrub step: the main-thread task that handles one ArrowRight on the timeline (seek, the
//   media element's "seeking", the React render and commit);
// - playback tick: the main-thread task in which the playhead moves while the recording plays.
// The tasks are found with a MessageChannel ping loop that notes every gap of more than 1 ms.
import { waitFor } from '../../tests/e2e/lib/app.mjs';
import { BROWSER, clickSignIn, launch, newUser, privateBus, service, stopService, useService, waitForPath } from '../../tests/e2e/cases/support/signin.mjs';

const REPEAT = Number(process.env.BENCH_REPEAT || 7);
const STEPS = Number(process.env.BENCH_STEPS || 30);
const LARGE = 'evt-bench-large';
const SMALL = 'evt-ended';
const CHUNKS = Number(process.env.BENCH_CHUNKS || 1500);

const afters = [];
const ctx = { name: 'review-bench', fullName: 'review-bench', after: (fn) => afters.push(fn) };

function installProbe() {
  const rec = { gaps: [], marks: [], running: true };
  let last = performance.now();
  const ch = new MessageChannel();
  ch.port1.onmessage = () => {
    const now = performance.now();
    if (now - last > 1) rec.gaps.push([last, now]);
    last = now;
    if (rec.running) ch.port2.postMessage(0);
  };
  ch.port2.postMessage(0);
  window.__reviewBench = rec;
}

/** Marks each change of the playhead's position (a commit that moved it). */
function watchPlayhead() {
  const rec = window.__reviewBench;
  rec.marks = [];
  const el = document.querySelector('[data-testid="timeline-playhead"]');
  rec.mo?.disconnect();
  rec.mo = new MutationObserver(() => rec.marks.push(performance.now()));
  rec.mo.observe(el, { attributes: true, attributeFilter: ['style'] });
}

/** The busy gap around each mark, in ms (0 when the mark fell in no gap over 1 ms). */
function taskTimes() {
  const rec = window.__reviewBench;
  return rec.marks.map((t) => {
    const g = rec.gaps.find(([a, b]) => t >= a && t <= b);
    return g ? g[1] - g[0] : 0;
  });
}

const stats = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return { min: s[0], median: s[Math.floor(s.length / 2)], max: s[s.length - 1] };
};
const f = (v) => v.toFixed(1);

async function firstRender(browser, id) {
  const times = [];
  for (let i = 0; i < REPEAT; i++) {
    await browser.execute((p) => {
      history.pushState(null, '', p);
      dispatchEvent(new PopStateEvent('popstate'));
    }, `/live/${id}?tab=summary`);
    await waitFor(() => browser.execute(() => !!document.querySelector('[data-testid="summary-view"]')), { ms: 60_000, what: 'the summary' });
    const ms = await browser.executeAsync((p, done) => {
      const t0 = performance.now();
      history.pushState(null, '', p);
      dispatchEvent(new PopStateEvent('popstate'));
      const check = () => {
        if (document.querySelector('[data-testid="post-call-review"] [data-testid="review-timeline"]')) requestAnimationFrame(() => setTimeout(() => done(performance.now() - t0), 0));
        else requestAnimationFrame(check);
      };
      check();
    }, `/live/${id}?tab=analysis`);
    times.push(ms);
  }
  return times;
}

async function scrubSteps(browser) {
  await browser.execute(watchPlayhead);
  for (let i = 0; i < STEPS; i++) {
    const before = await browser.execute(() => window.__reviewBench.marks.length);
    await browser.execute(() => {
      const s = document.querySelector('[data-testid="timeline-slider"]');
      s.focus();
      s.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowRight', bubbles: true }));
    });
    await waitFor(async () => (await browser.execute(() => window.__reviewBench.marks.length)) > before, { ms: 10_000, what: 'the scrub step' });
    await browser.executeAsync((done) => requestAnimationFrame(() => setTimeout(done, 30)));
  }
  return browser.execute(taskTimes);
}

async function playbackTicks(browser) {
  await browser.execute(() => {
    const v = document.querySelector('[data-testid="review-media"]');
    v.currentTime = 0;
  });
  await browser.executeAsync((done) => setTimeout(done, 300));
  await browser.execute(watchPlayhead);
  await browser.execute(() => {
    const v = document.querySelector('[data-testid="review-media"]');
    v.muted = true;
    v.play();
  });
  await waitFor(async () => (await browser.execute(() => window.__reviewBench.marks.length)) >= STEPS, { ms: 60_000, what: 'playback ticks' });
  await browser.execute(() => document.querySelector('[data-testid="review-media"]').pause());
  return (await browser.execute(taskTimes)).slice(0, STEPS);
}

async function measure(browser, id) {
  const render = await firstRender(browser, id);
  await waitFor(() => browser.execute(() => document.querySelector('[data-testid="review-media"]')?.readyState >= 1), { ms: 60_000, what: 'the recording' });
  const scrub = await scrubSteps(browser);
  const tick = await playbackTicks(browser);
  return { render, scrub, tick };
}

try {
  await useService();
  afters.push(stopService);
  await service('/__test/review', { calendarEventId: LARGE, kind: 'large', size: { minutes: 90, moments: 300, chapters: 40 }, recording: { verdict: 'playable', mediaKind: 'video', file: 'call.webm', processingPolls: 0, durationSeconds: 5400 } });
  await service('/__test/meeting-script', { calendarEventId: LARGE, chunks: CHUNKS, speed: 200 });
  const user = await newUser({ firstName: 'Bench', lastName: 'User' });
  const bus = await privateBus(ctx);
  const app = await launch(ctx, { ...bus.env, BROWSER, VANTIRO_E2E_SIGN_IN_AS: user.userId });
  const { browser } = app;
  await waitForPath(browser, '/auth', 30_000);
  await clickSignIn(browser);
  await waitForPath(browser, '/sessions', 30_000);
  await browser.setWindowRect(null, null, 1200, 800);
  await browser.execute(installProbe);

  // The transcript of the long call arrives on the page's stream: wait for all of it.
  await browser.execute((id) => {
    history.pushState(null, '', `/live/${id}?tab=analysis`);
    dispatchEvent(new PopStateEvent('popstate'));
  }, LARGE);
  // The rail's list holds rows only near its visible part; it says how many it has in all.
  const transcriptRows = () => browser.execute(() => Number(document.querySelector('[data-testid="review-transcript"]')?.dataset.rows ?? 0));
  await waitFor(async () => (await transcriptRows()) > 0, { ms: 60_000, what: 'the transcript' });
  let last = -1;
  let stable = 0;
  await waitFor(
    async () => {
      const n = await transcriptRows();
      stable = n === last ? stable + 1 : 0;
      last = n;
      return stable >= 4;
    },
    { ms: 120_000, interval: 1000, what: 'the whole transcript' },
  );
  const blocks = await transcriptRows();
  const markers = await browser.execute(() => document.querySelectorAll('[data-testid="timeline-marker"]').length);

  const large = await measure(browser, LARGE);
  const small = await measure(browser, SMALL);

  const os = await import('node:os');
  console.log(`WebKitGTK, window 1200x800; large review: ${CHUNKS} chunks (${blocks} transcript blocks), 300 moments (${markers} markers), 40 chapters, 90 min; reference: the seeded 5-minute review; load average ${os.loadavg().map((l) => l.toFixed(1)).join(' ')} on ${os.cpus().length} CPUs`);
  console.log('| figure | app | reference | ratio | min / median / max |');
  console.log('| --- | --- | --- | --- | --- |');
  for (const [label, key] of [['first render of the review, ms', 'render'], ['one scrub step, main-thread ms', 'scrub'], ['one playback tick, main-thread ms', 'tick']]) {
    const a = stats(large[key]);
    const b = stats(small[key]);
    const ratio = b.median > 0 ? (a.median / b.median).toFixed(2) : '—';
    console.log(`| ${label} | ${f(a.median)} | ${f(b.median)} | ${ratio} | ${f(a.min)} / ${f(a.median)} / ${f(a.max)} |`);
  }
} finally {
  for (const fn of afters.reverse()) await fn();
}
