// See bench/idle/run.sh. The app signed in and left alone: its memory (PSS of all its
// processes) on the meetings page, and the CPU of all its processes on the meetings page, on
// the live page of a meeting whose streams send nothing, and with the window hidden in the
// tray. The reference is the bare engine showing a saved copy of the same meetings page with
// its animations stopped: what the engine itself costs for that page; and for the meetings
// page, the same copy with its pulses stepped as the app steps them: what the engine costs for
// the same look. The meetings page's figures are of the app started again signed in, without
// WebDriver, as a user starts it; the hidden figure of the app started again as at login
// (--hidden), signed in.
import { execFileSync } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { BINARY, launchApp, sleep, waitFor } from '../../tests/e2e/lib/app.mjs';
import { BROWSER, clickSignIn, launch, newUser, openLivePage, persistentData, privateBus, service, stopService, useService, waitForPath } from '../../tests/e2e/cases/support/signin.mjs';
import {
  ARTIFACTS,
  BARE,
  ROUNDS,
  benchContext,
  cpuOver,
  ensureDir,
  frozen,
  needBuilt,
  note,
  pageSnapshotScript,
  pssKiB,
  row,
  savedPage,
  settleCpu,
  startBare,
  startProgram,
  tree,
  waitForWebProcess,
} from '../lib/measure.mjs';

needBuilt(BINARY, BARE);
const WINDOW_MS = Number(process.env.BENCH_IDLE_MS || 10_000);
// Hidden, the app uses a few clock ticks (10 ms each) in a window: a longer one resolves them.
const HIDDEN_WINDOW_MS = Number(process.env.BENCH_HIDDEN_MS || 30_000);
const SETTLE_MS = Number(process.env.BENCH_SETTLE_MS || 15_000);
// Started without WebDriver, the page's way to the meetings page is not watched: this long at least.
const PAGE_MS = 10_000;
// The meetings page's memory is read this long after the app started.
const STEADY_MS = Number(process.env.BENCH_STEADY_MS || 120_000);
const MEETING = 'evt-live-1';
const OUT = ensureDir(join(ARTIFACTS, 'idle'));

const figures = { pss: [], meetings: [], live: [], hidden: [], barePss: [], bareCpu: [], barePulsing: [] };
// The app's ticker in the saved page: the pulsing looks bright one second and dim the next
// (web/src/ui/motion/ticker.ts), drawn by the app's own stylesheet.
const PULSES = `<script>let dim = false; setInterval(() => { dim = !dim; for (const el of document.querySelectorAll('[data-pulse], .vtr-pulse')) el.toggleAttribute('data-vtr-dim', dim); }, 1000);</script>`;
let snapshot = null;
let snapshotSize = null; // the bare engine's window: the size the app's page had

async function appRound(round) {
  const ctx = benchContext(`idle-${round}`);
  try {
    const user = await newUser({ firstName: 'Bench', lastName: 'User' });
    const bus = await privateBus(ctx);
    const data = persistentData(ctx);
    const app = await launch(ctx, { ...bus.env, BROWSER, VANTIRO_E2E_SIGN_IN_AS: user.userId, XDG_DATA_HOME: data });
    const { browser } = app;
    await waitForPath(browser, '/auth', 30_000);
    await clickSignIn(browser);
    await waitForPath(browser, '/sessions', 30_000);
    await waitFor(() => browser.execute(() => document.querySelectorAll('[data-testid="status-dot"]').length > 0), {
      ms: 30_000,
      what: 'the meetings table',
    });
    const pid = app.pid();
    if (round === 0) {
      await settleCpu(pid, { minMs: SETTLE_MS });
      snapshot = await browser.execute(pageSnapshotScript);
      snapshotSize = await browser.execute(() => ({ width: innerWidth, height: innerHeight }));
      writeFileSync(join(OUT, 'meetings-snapshot.html'), snapshot);
      await browser.saveScreenshot(join(OUT, 'meetings.png'));
    }
    note(`round ${round + 1} meetings page under WebDriver, signed in just now: ${(pssKiB(tree(pid)) / 1024).toFixed(1)} MiB`);

    // The live page of the running meeting, its streams open and silent.
    await service('/__test/stream-fault', { mode: 'stall', calendarEventId: MEETING, times: 1000 });
    await openLivePage(browser, MEETING);
    await waitFor(() => browser.execute(() => !!document.querySelector('[data-testid="transcript-scroll"]')), { ms: 30_000, what: 'the live page' });
    await settleCpu(pid, { minMs: SETTLE_MS });
    if (round === 0) await browser.saveScreenshot(join(OUT, 'live.png'));
    const live = await cpuOver(pid, WINDOW_MS);
    figures.live.push(live.percent);
    note(`round ${round + 1} live page, no events: ${live.percent.toFixed(2)}% (${live.top.join(', ')})`);
    await service('/__test/faults/clear', {});

    await app.close();

    // The meetings page as a user has it every day: the app started again, signed in, with no
    // WebDriver session (a release build has none). Its display is saved as the proof.
    const plain = startProgram(BINARY, [], { ...bus.env, XDG_DATA_HOME: data });
    try {
      const started = Date.now();
      await waitForWebProcess(plain.pid);
      await settleCpu(plain.pid, { minMs: SETTLE_MS + PAGE_MS });
      const settledPss = pssKiB(tree(plain.pid)) / 1024;
      const meetings = await cpuOver(plain.pid, WINDOW_MS);
      figures.meetings.push(meetings.percent);
      // Memory as it stays all day: the page's polls have run a while, and what its engine
      // compiles and collects meanwhile has levelled off.
      await sleep(Math.max(0, STEADY_MS - (Date.now() - started)));
      execFileSync('import', ['-window', 'root', join(OUT, `meetings-plain-${round + 1}.png`)], { stdio: 'ignore', timeout: 10_000 });
      figures.pss.push(pssKiB(tree(plain.pid)) / 1024);
      note(`round ${round + 1} meetings page: ${figures.pss.at(-1).toFixed(1)} MiB ${Math.round(STEADY_MS / 1000)} s after start (${settledPss.toFixed(1)} MiB once settled), ${meetings.percent.toFixed(2)}% (${meetings.top.join(', ')})`);
    } finally {
      await plain.stop();
    }

    // Started again as at login: hidden in the tray, signed in, on the meetings page.
    const tray = await launchApp(ctx, { args: ['--hidden'], env: { ...bus.env, XDG_DATA_HOME: data } });
    await waitForPath(tray.browser, '/sessions', 30_000);
    const visible = await tray.invoke('plugin:window|is_visible');
    if (!visible.ok || visible.value !== false) throw new Error(`"main" should be hidden: ${JSON.stringify(visible)}`);
    const trayPid = tray.pid();
    await settleCpu(trayPid, { minMs: SETTLE_MS });
    const hidden = await cpuOver(trayPid, HIDDEN_WINDOW_MS);
    figures.hidden.push(hidden.percent);
    const state = await tray.browser.execute(() => document.visibilityState);
    note(`round ${round + 1} hidden (page ${state}): ${hidden.percent.toFixed(3)}% (${hidden.top.join(', ')})`);
  } finally {
    await ctx.end();
  }
}

async function bareRun(html, label, { memory = false } = {}) {
  const page = savedPage(html);
  const bare = startBare(page.dir, {}, snapshotSize);
  try {
    const started = Date.now();
    await waitForWebProcess(bare.pid);
    await settleCpu(bare.pid, { minMs: SETTLE_MS * 2 });
    const cpu = await cpuOver(bare.pid, WINDOW_MS);
    // Read at the same age as the app's.
    if (memory) await sleep(Math.max(0, STEADY_MS - (Date.now() - started)));
    const pss = pssKiB(tree(bare.pid)) / 1024;
    note(`${label}: ${cpu.percent.toFixed(3)}% (${cpu.top.join(', ')})`);
    return { pss, cpu: cpu.percent };
  } finally {
    await bare.stop();
    page.remove();
  }
}

async function bareRound(round) {
  const still = await bareRun(frozen(snapshot), `round ${round + 1} bare engine, saved meetings page`, { memory: true });
  figures.barePss.push(still.pss);
  figures.bareCpu.push(still.cpu);
  const pulsing = await bareRun(frozen(snapshot).replace('</body>', `${PULSES}</body>`), `round ${round + 1} bare engine, saved meetings page pulsing as the app's`);
  figures.barePulsing.push(pulsing.cpu);
}

try {
  await useService();
  for (let round = 0; round < ROUNDS; round++) {
    // The app first in the first round: the bare engine shows the app's saved page.
    if (round % 2 === 0) {
      await appRound(round);
      await bareRound(round);
    } else {
      await bareRound(round);
      await appRound(round);
    }
  }
  row('memory: signed in, meetings page idle, PSS of all processes (MiB)', figures.pss, figures.barePss);
  row('CPU: meetings page idle (% of a core)', figures.meetings, figures.bareCpu, { digits: 2 });
  row('CPU: meetings page idle, against the saved page pulsing as the app\'s (% of a core)', figures.meetings, figures.barePulsing, { digits: 2 });
  row('CPU: live page, no events (% of a core)', figures.live, figures.bareCpu, { digits: 2 });
  row('CPU: hidden in the tray (% of a core)', figures.hidden, figures.bareCpu, { digits: 3 });
} finally {
  await stopService();
}
