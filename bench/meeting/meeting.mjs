// See bench/meeting/run.sh. A scripted meeting plays at speed into the live page of the real
// application; the PSS of each of its processes is sampled as the transcript grows, and again
// after the page has been left.
import { readFileSync, readdirSync, readlinkSync } from 'node:fs';
import { cpus, loadavg } from 'node:os';
import { waitFor } from '../../tests/e2e/lib/app.mjs';
import { transcriptLength } from '../lib/measure.mjs';
import { BROWSER, clickSignIn, launch, newUser, openLivePage, privateBus, service, stopService, useService, waitForPath } from '../../tests/e2e/cases/support/signin.mjs';

const MINUTES = Number(process.env.BENCH_MINUTES || 60);
const SPEED = Number(process.env.BENCH_SPEED || 20); // one chunk each 1,500 ms / speed
const SEGMENTS = Number(process.env.BENCH_SEGMENTS || 6);
const SETTLE_MS = Number(process.env.BENCH_SETTLE_MS || 10_000);
const AFTER_MS = Number(process.env.BENCH_AFTER_MS || 60_000);
const IGNORED = Number(process.env.BENCH_IGNORED || 2000);
// The service's running meeting: the page shows it live and follows its latest line, as a user
// beside a call sees it (a meeting the service does not know reads "Not recording" and stays put).
const MEETING = process.env.BENCH_MEETING || 'evt-live-1';
const CHUNK_MS = 1500;
const CHUNKS = Math.round((MINUTES * 60_000) / CHUNK_MS);
const WARMUP = Math.min(100, Math.floor(CHUNKS / 10)); // lines before the first sample

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const log = (...a) => console.error(...a);

function children() {
  const kids = new Map();
  for (const e of readdirSync('/proc')) {
    if (!/^\d+$/.test(e)) continue;
    try {
      const st = readFileSync(`/proc/${e}/stat`, 'utf8');
      const ppid = Number(st.slice(st.lastIndexOf(')') + 2).split(' ')[1]);
      if (!kids.has(ppid)) kids.set(ppid, []);
      kids.get(ppid).push(Number(e));
    } catch {
      // gone meanwhile
    }
  }
  return kids;
}

/** The app and WebKit's processes under it, by kind. */
function processes(appPid) {
  const kids = children();
  const out = { app: [appPid], web: [], network: [] };
  const walk = (p) => {
    for (const c of kids.get(p) ?? []) {
      let exe = '';
      try {
        exe = readlinkSync(`/proc/${c}/exe`);
      } catch {
        // gone meanwhile
      }
      if (/WebKitWebProcess/.test(exe)) out.web.push(c);
      else if (/WebKitNetworkProcess/.test(exe)) out.network.push(c);
      else out.app.push(c);
      walk(c);
    }
  };
  walk(appPid);
  return out;
}

// A figure of smaps_rollup summed over `pids`: Pss, or Anonymous (the private heaps, which
// other programs' use of the same libraries does not move).
const rollupKiB = (pids, field) =>
  pids.reduce((sum, pid) => {
    try {
      return sum + Number(new RegExp(`^${field}:\\s+(\\d+)`, 'm').exec(readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'))?.[1] ?? 0);
    } catch {
      return sum;
    }
  }, 0);

function sample(appPid) {
  const p = processes(appPid);
  const s = { app: rollupKiB(p.app, 'Pss'), web: rollupKiB(p.web, 'Pss'), network: rollupKiB(p.network, 'Pss'), webAnon: rollupKiB(p.web, 'Anonymous') };
  s.total = s.app + s.web + s.network;
  return s;
}

const afters = [];
const ctx = { name: 'meeting-bench', fullName: 'meeting-bench', after: (fn) => afters.push(fn) };
const mib = (kib) => (kib / 1024).toFixed(1);
const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) >> 1] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
const row = (figure, app, spread = '—') => console.log(`| ${figure} | ${app} | — | — | ${spread} |`);

try {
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
  await browser.setTimeout({ script: 300_000 });
  const pid = app.pid();
  if (!pid) throw new Error('the application process was not found');
  const lines = () => browser.execute(transcriptLength);
  const linesInPage = () => browser.execute(() => document.querySelectorAll('[data-testid="transcript-line"]').length);

  // Before: signed in on the meetings page.
  await sleep(SETTLE_MS);
  const before = sample(pid);
  log(`meetings page: ${JSON.stringify(before)} KiB`);

  // The delivery path alone: events no page listens to, emitted by the page one by one (each a
  // delivery of its own), with a transcript chunk's size.
  const emitted = await browser.executeAsync(async (count, done) => {
    const data = JSON.stringify({ chunkSeq: 0, speakerId: 'spk_sam', speakerName: 'Sam Lee', text: 'x'.repeat(400) });
    const started = performance.now();
    for (let i = 0; i < count; i++) {
      const r = await window.__vantiroE2E.invoke('plugin:event|emit', { event: 'bench:ignored', payload: { id: String(i), event: 'transcript.chunk', data } }).then(
        () => null,
        (e) => String(e),
      );
      if (r) return done({ error: r });
    }
    done({ ms: performance.now() - started });
  }, IGNORED);
  if (emitted.error) throw new Error(`emitting: ${emitted.error}`);
  await sleep(SETTLE_MS);
  const delivered = sample(pid);
  log(`after ${IGNORED} ignored events (${emitted.ms.toFixed(0)} ms): ${JSON.stringify(delivered)} KiB`);

  // The meeting: more chunks than measured, so that its end (which turns the page to the
  // analysis) comes after the last sample.
  await service('/__test/meeting-script', { calendarEventId: MEETING, chunks: CHUNKS + 200, speed: SPEED });
  await openLivePage(browser, MEETING);
  const status = () => browser.execute(() => document.querySelector('[data-testid="live-session-status"]')?.textContent ?? '');
  await waitFor(async () => /Live/.test(await status()) || null, { ms: 30_000, what: 'the page showing the meeting live' });
  log(`playing ${CHUNKS} chunks (${MINUTES} min), one each ${(CHUNK_MS / SPEED).toFixed(0)} ms`);
  const marks = [WARMUP, ...Array.from({ length: SEGMENTS }, (_, i) => Math.round(WARMUP + ((CHUNKS - WARMUP) * (i + 1)) / SEGMENTS))];
  const samples = [];
  for (const mark of marks) {
    const n = await waitFor(
      async () => {
        const k = await lines();
        return k >= mark ? k : null;
      },
      { ms: ((CHUNKS * CHUNK_MS) / SPEED) * 3 + 60_000, interval: 250, what: `${mark} transcript lines` },
    );
    const s = { lines: n, ...sample(pid) };
    samples.push(s);
    log(`  ${String(n).padStart(5)} lines  web ${mib(s.web)} MiB (anonymous ${mib(s.webAnon)} MiB)  app ${mib(s.app)} MiB  network ${mib(s.network)} MiB  total ${mib(s.total)} MiB`);
  }
  await sleep(SETTLE_MS);
  if (process.env.BENCH_SHOT) log(`screenshot: ${await app.screenshot('live-end')}`);
  const end = { lines: await lines(), ...sample(pid) };
  log(`  settled: ${end.lines} lines (${await linesInPage()} in the page), ${JSON.stringify(end)} KiB`);

  // Leave the live page for the meetings page.
  await browser.execute(() => {
    history.pushState({}, '', '/sessions');
    window.dispatchEvent(new PopStateEvent('popstate', { state: {} }));
  });
  await waitForPath(browser, '/sessions', 30_000);
  await sleep(AFTER_MS);
  const after = sample(pid);
  log(`${AFTER_MS / 1000} s after leaving: ${JSON.stringify(after)} KiB`);

  const perLine = (a, b, kind) => ((b[kind] - a[kind]) * 1024) / (b.lines - a.lines) / 1024;
  const first = samples[0];
  const last = samples.at(-1);
  const segments = samples.slice(1).flatMap((s, i) => (s.lines > samples[i].lines ? [perLine(samples[i], s, 'web')] : []));
  const spread = (xs) => `${Math.min(...xs).toFixed(1)} / ${median(xs).toFixed(1)} / ${Math.max(...xs).toFixed(1)}`;

  log(`WebKitGTK, ${MINUTES}-minute meeting at ${SPEED}x; load average ${loadavg().map((l) => l.toFixed(1)).join(' ')} on ${cpus().length} CPUs`);
  row(`PSS retained per transcript line, web process, lines ${first.lines}-${last.lines} (KiB; spread over ${SEGMENTS} segments)`, perLine(first, last, 'web').toFixed(1), spread(segments));
  const anonSegments = samples.slice(1).flatMap((s, i) => (s.lines > samples[i].lines ? [perLine(samples[i], s, 'webAnon')] : []));
  row(`anonymous memory retained per transcript line, web process (KiB; spread over ${SEGMENTS} segments)`, perLine(first, last, 'webAnon').toFixed(1), spread(anonSegments));
  row(`PSS retained per transcript line, all processes (KiB)`, perLine(first, last, 'total').toFixed(1));
  for (const s of [first, last]) row(`PSS at ${s.lines} lines: web / app / network (MiB)`, `${mib(s.web)} / ${mib(s.app)} / ${mib(s.network)}`);
  row(`anonymous memory retained per delivered event that no page listens to, web process, ${IGNORED} events (KiB)`, ((delivered.webAnon - before.webAnon) / IGNORED).toFixed(2));
  row('PSS, all processes: meetings page before the meeting (MiB)', mib(before.total));
  row(`PSS, all processes: at the end of the meeting, ${end.lines} lines (MiB)`, mib(end.total));
  row(`PSS, all processes: ${AFTER_MS / 1000} s after leaving the live page (MiB)`, mib(after.total));
  console.log(`| web process anonymous memory ${AFTER_MS / 1000} s after leaving / before the meeting | ${mib(after.webAnon)} MiB | ${mib(before.webAnon)} MiB | ${(after.webAnon / before.webAnon).toFixed(2)} | — |`);
  console.log(`| PSS ${AFTER_MS / 1000} s after leaving / before the meeting | ${mib(after.total)} MiB | ${mib(before.total)} MiB | ${(after.total / before.total).toFixed(2)} | — |`);
} finally {
  for (const fn of afters.reverse()) await fn();
}
