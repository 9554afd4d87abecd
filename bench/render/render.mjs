// See bench/render/run.sh. Scripted meetings of 2,000 transcript chunks play into the live page
// of the real application, one after another (rounds); for each chunk after the 2,000th the page
// records the main-thread time it cost, and the same for the meeting's first chunks (the
// reference, from the same round).
//
// Method (in the page, through WebDriver): a MessageChannel ping loop notes every gap of more
// than 1 ms in which the main thread was busy; a MutationObserver notes when each transcript
// line enters the DOM. A chunk's main-thread time is the busy time from the start of the task
// that committed it (event handling, React render and commit) to the end of the next animation
// frame (a rAF callback followed by a zero timeout): style, layout and paint included.
import { cpus, loadavg } from 'node:os';
import { waitFor } from '../../tests/e2e/lib/app.mjs';
import { transcriptLength } from '../lib/measure.mjs';
import { BROWSER, clickSignIn, launch, newUser, openLivePage, privateBus, service, stopService, useService, waitForPath } from '../../tests/e2e/cases/support/signin.mjs';

const BEFORE = Number(process.env.BENCH_CHUNKS || 2000);
const MEASURED = Number(process.env.BENCH_MEASURED || 100);
const SPEED = Number(process.env.BENCH_SPEED || 30); // 1,500 ms / speed between chunks
const ROUNDS = Number(process.env.BENCH_ROUNDS || 3);
// The service's running meeting, played anew each round: the page shows it live and follows
// its latest line.
const MEETING = process.env.BENCH_MEETING || 'evt-live-1';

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
  // Lines are counted by sequence: blocks far from the view give their lines up and take them
  // back, and those lines are not new.
  const LINE = '[data-testid="transcript-line"]';
  const root = document.querySelector('[data-testid="transcript-scroll"]');
  const seqOf = (el) => Number(el.getAttribute('data-seq')) || 0;
  let total = Math.max(0, ...[...root.querySelectorAll(LINE)].map(seqOf));
  const mo = new MutationObserver((mutations) => {
    const t = performance.now();
    let added = 0;
    for (const m of mutations)
      for (const n of m.addedNodes) {
        if (n.nodeType !== 1) continue;
        for (const line of n.matches(LINE) ? [n] : n.querySelectorAll(LINE)) {
          const seq = seqOf(line);
          if (seq > total) {
            added += seq - total;
            total = seq;
          }
        }
      }
    if (!added) return;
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
  // The busy gap that contains t (gaps are in time order): binary search.
  const gapAt = (t) => {
    let lo = 0;
    let hi = rec.gaps.length - 1;
    while (lo <= hi) {
      const mid = (lo + hi) >> 1;
      const [a, b] = rec.gaps[mid];
      if (t < a) hi = mid - 1;
      else if (t > b) lo = mid + 1;
      else return mid;
    }
    return -1;
  };
  // Main-thread busy time from the start of the task that committed the line to the end of the
  // next frame: the event and React's render and commit, then style, layout and paint.
  const busyUntil = (from, to) => {
    let sum = 0;
    for (let i = from; i < rec.gaps.length && rec.gaps[i][0] < to; i++) sum += Math.min(rec.gaps[i][1], to) - rec.gaps[i][0];
    return sum;
  };
  return rec.lines.map((l) => {
    const g = gapAt(l.commit);
    const task = g < 0 ? 0 : rec.gaps[g][1] - rec.gaps[g][0];
    // A line committed after the last busy gap seen (the probe stopped meanwhile) is not measured.
    const first = g < 0 ? rec.gaps.findIndex((x) => x[1] > l.commit) : g;
    const total = l.painted === null || first < 0 ? null : busyUntil(first, l.painted);
    return { total: l.total, added: l.added, task, busy: total, paint: l.painted === null ? null : l.painted - l.commit };
  });
}

const pct = (xs, p) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length ? s[Math.min(s.length - 1, Math.floor((p / 100) * s.length))] : NaN;
};
const fmt = (v) => (Number.isFinite(v) ? v.toFixed(1) : '-');
const spread = (xs) => `${fmt(Math.min(...xs))} / ${fmt(pct(xs, 50))} / ${fmt(Math.max(...xs))}`;
const log = (...a) => console.error(...a);

function detail(label, rows) {
  const busy = rows.filter((r) => r.busy !== null).map((r) => r.busy);
  const task = rows.map((r) => r.task);
  const paint = rows.filter((r) => r.paint !== null).map((r) => r.paint);
  log(
    `  ${label.padEnd(22)} n=${String(rows.length).padStart(4)}  main-thread ms: median ${fmt(pct(busy, 50))} p95 ${fmt(pct(busy, 95))} max ${fmt(Math.max(...busy))}` +
      `  (commit task median ${fmt(pct(task, 50))})  commit->frame median ${fmt(pct(paint, 50))}  commits with >1 line: ${rows.filter((r) => r.added > 1).length}`,
  );
}

/** One meeting played into a freshly mounted live page; the probe's rows. */
async function round(browser, n) {
  const meeting = MEETING;
  // More chunks than measured: the meeting's end turns the page to the analysis tab, and the
  // coaching stream (with that end) may run ahead of a page that lags behind.
  await post('/__test/meeting-script', { calendarEventId: meeting, chunks: BEFORE + MEASURED + 400, speed: SPEED });
  await openLivePage(browser, meeting);
  const status = () => browser.execute(() => document.querySelector('[data-testid="live-session-status"]')?.textContent ?? '');
  await waitFor(async () => /Live/.test(await status()) || null, { ms: 30_000, what: 'the page showing the meeting live' });
  await waitFor(() => browser.execute(() => !!document.querySelector('[data-testid="transcript-scroll"]')), { ms: 30_000, what: 'the live transcript' });
  await browser.execute(installProbe);
  const expected = ((BEFORE + MEASURED) * 1500) / SPEED;
  log(`round ${n}: ${BEFORE + MEASURED} chunks, one each ${(1500 / SPEED).toFixed(1)} ms (about ${Math.round(expected / 1000)} s)`);
  const lines = () => browser.execute(transcriptLength);
  await waitFor(async () => (await lines()) >= BEFORE + MEASURED, { ms: expected * 3 + 60_000, interval: 2000, what: 'the whole meeting' });
  await browser.execute(() => window.__renderBench.stop());
  const rows = await browser.execute(readProbe);
  await browser.execute(() => {
    history.pushState({}, '', '/sessions');
    window.dispatchEvent(new PopStateEvent('popstate', { state: {} }));
  });
  const early = rows.filter((r) => r.total <= MEASURED);
  const late = rows.filter((r) => r.total > BEFORE && r.total <= BEFORE + MEASURED);
  detail(`chunks 1..${MEASURED}`, early);
  detail(`chunks ${BEFORE + 1}..${BEFORE + MEASURED}`, late);
  if (process.env.BENCH_VERBOSE) for (const r of rows.filter((x) => x.total > BEFORE - 50)) log(JSON.stringify(r));
  const busy = (rs) => rs.filter((r) => r.busy !== null).map((r) => r.busy);
  return { early: busy(early), late: busy(late) };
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

  const rounds = [];
  for (let n = 1; n <= ROUNDS; n++) rounds.push(await round(browser, n));
  log(`WebKitGTK, window 1200x800, following the latest line; load average ${loadavg().map((l) => l.toFixed(1)).join(' ')} on ${cpus().length} CPUs`);
  // The reference: the same page at the meeting's start (its first chunks), in the same round.
  for (const [name, p] of [['median', 50], ['p95', 95]]) {
    const app = rounds.map((r) => pct(r.late, p));
    const ref = rounds.map((r) => pct(r.early, p));
    const ratios = rounds.map((_, i) => app[i] / ref[i]);
    console.log(
      `| main-thread time per new chunk at ${BEFORE} chunks, ${name} (ms; reference: chunks 1..${MEASURED}) | ${fmt(pct(app, 50))} | ${fmt(pct(ref, 50))} | ${fmt(pct(ratios, 50))} | ${spread(app)} |`,
    );
  }
} finally {
  for (const fn of afters.reverse()) await fn();
}
