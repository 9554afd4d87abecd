// See bench/render/run.sh. A scripted meeting of 2,000 transcript chunks plays into the live
// page of the real application; for each chunk that arrives after the 2,000th, the page records
// how long the main-thread task that rendered it took and how long after that commit the next
// frame was done. The same figures for the meeting's first chunks are printed for comparison.
//
// Method (in the page, through WebDriver): a MessageChannel ping loop notes every gap of more
// than 1 ms in which the main thread was busy; a MutationObserver notes when each transcript
// line enters the DOM; the gap that contains that moment is the task that rendered the chunk
// (event handling, React render and commit). "Paint" is the time from the commit to the end of
// the next animation frame (a rAF callback followed by a zero timeout).
import { waitFor } from '../../tests/e2e/lib/app.mjs';
import { BROWSER, clickSignIn, launch, newUser, privateBus, service, stopService, useService, waitForPath } from '../../tests/e2e/cases/support/signin.mjs';

const BEFORE = Number(process.env.BENCH_CHUNKS || 2000);
const MEASURED = Number(process.env.BENCH_MEASURED || 100);
const SPEED = Number(process.env.BENCH_SPEED || 30); // 1,500 ms / speed between chunks
const MEETING = 'evt-live-1';

const afters = [];
const ctx = { name: 'render-bench', fullName: 'render-bench', after: (fn) => afters.push(fn) };

const post = (path, body) => service(path, body);

function installProbe() {
  const rec = { lines: [], gaps: [], running: true };
  let last = performance.now();
  const ch = new MessageChannel();
  ch.port1.onmessage = () => {
    const now = performance.now();
    if (now - last > 1) rec.gaps.push([last, now]);
    last = now;
    if (rec.running) ch.port2.postMessage(0);
  };
  ch.port2.postMessage(0);
  const root = document.querySelector('[data-testid="transcript-scroll"]');
  let total = root.querySelectorAll('[data-testid="transcript-line"]').length;
  const mo = new MutationObserver((mutations) => {
    const t = performance.now();
    let added = 0;
    for (const m of mutations) for (const n of m.addedNodes) if (n.nodeType === 1 && n.getAttribute('data-testid') === 'transcript-line') added++;
    if (!added) return;
    total += added;
    const entry = { total, added, commit: t, painted: null };
    rec.lines.push(entry);
    requestAnimationFrame(() => setTimeout(() => (entry.painted = performance.now()), 0));
  });
  mo.observe(root, { childList: true, subtree: true });
  window.__renderBench = rec;
  rec.stop = () => {
    rec.running = false;
    mo.disconnect();
  };
}

function readProbe() {
  const rec = window.__renderBench;
  const busyAt = (t) => {
    // The gap that contains t (gaps are in time order): binary search.
    let lo = 0;
    let hi = rec.gaps.length - 1;
    while (lo <= hi) {
      const mid = (lo + hi) >> 1;
      const [a, b] = rec.gaps[mid];
      if (t < a) hi = mid - 1;
      else if (t > b) lo = mid + 1;
      else return b - a;
    }
    return 0;
  };
  return rec.lines.map((l) => ({ total: l.total, added: l.added, task: busyAt(l.commit), paint: l.painted === null ? null : l.painted - l.commit }));
}

const pct = (xs, p) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length ? s[Math.min(s.length - 1, Math.floor((p / 100) * s.length))] : NaN;
};
const fmt = (v) => (Number.isFinite(v) ? v.toFixed(1).padStart(6) : '     -');
function summary(label, rows) {
  const task = rows.map((r) => r.task);
  const paint = rows.filter((r) => r.paint !== null).map((r) => r.paint);
  const batched = rows.filter((r) => r.added > 1).length;
  console.log(
    `${label.padEnd(26)} n=${String(rows.length).padStart(4)}  task ms: median${fmt(pct(task, 50))} p95${fmt(pct(task, 95))} max${fmt(Math.max(...task))}` +
      `   commit->frame ms: median${fmt(pct(paint, 50))} p95${fmt(pct(paint, 95))} max${fmt(Math.max(...paint))}   commits with >1 line: ${batched}`,
  );
}

try {
  // The stand-in on the build's service origin, a bus and keyring of the run's own, and the
  // browser stand-in for the sign-in.
  await useService();
  afters.push(stopService);
  const user = await newUser({ firstName: 'Bench', lastName: 'User' });
  const bus = await privateBus(ctx);
  const app = await launch(ctx, { ...bus.env, BROWSER, VANTIRO_E2E_SIGN_IN_AS: user.userId });
  const { browser } = app;
  await waitForPath(browser, '/auth', 30_000);
  await clickSignIn(browser);
  await waitForPath(browser, '/sessions', 30_000);
  await browser.setWindowRect(null, null, 1200, 800);

  // More chunks than measured: the meeting's end turns the page to the analysis tab, and the
  // coaching stream (with that end) may run ahead of a page that lags behind.
  await post('/__test/meeting-script', { calendarEventId: MEETING, chunks: BEFORE + MEASURED + 400, speed: SPEED });
  await browser.execute((id) => {
    history.pushState({ botStatus: 'recording' }, '', `/live/${id}`);
    window.dispatchEvent(new PopStateEvent('popstate', { state: { botStatus: 'recording' } }));
  }, MEETING);
  await waitFor(() => browser.execute(() => !!document.querySelector('[data-testid="transcript-scroll"]')), { ms: 30_000, what: 'the live transcript' });
  await browser.execute(installProbe);
  const expected = ((BEFORE + MEASURED) * 1500) / SPEED;
  console.log(`playing ${BEFORE + MEASURED} chunks, one each ${(1500 / SPEED).toFixed(1)} ms (about ${Math.round(expected / 1000)} s)`);
  const lines = () => browser.execute(() => document.querySelectorAll('[data-testid="transcript-line"]').length);
  let lastReport = Date.now();
  await waitFor(
    async () => {
      const n = await lines();
      if (Date.now() - lastReport > 15_000) {
        lastReport = Date.now();
        console.log(`  ${n} lines`);
      }
      return n >= BEFORE + MEASURED;
    },
    { ms: expected * 3 + 60_000, interval: 2000, what: 'the whole meeting' },
  );
  await browser.execute(() => window.__renderBench.stop());
  await new Promise((r) => setTimeout(r, 200));
  const rows = await browser.execute(readProbe);

  const load = (await import('node:os')).loadavg().map((l) => l.toFixed(1)).join(' ');
  console.log(`WebKitGTK, ${BEFORE} chunks before the measured ones; window 1200x800, following the latest line; load average ${load} on ${(await import('node:os')).cpus().length} CPUs`);
  summary(`chunks 1..${MEASURED}`, rows.filter((r) => r.total <= MEASURED));
  summary(`chunks ${BEFORE + 1}..${BEFORE + MEASURED}`, rows.filter((r) => r.total > BEFORE && r.total <= BEFORE + MEASURED));
  if (process.env.BENCH_VERBOSE) for (const r of rows.filter((x) => x.total > BEFORE - 50)) console.log(JSON.stringify(r));
} finally {
  for (const fn of afters.reverse()) await fn();
}
