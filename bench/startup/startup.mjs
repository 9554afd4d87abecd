// See bench/startup/run.sh. Time from exec to the first screen complete: the app signed out
// (its sign-in card) against the bare engine showing a saved copy of that same screen (its DOM
// and stylesheet taken from the app) in a window of the size the app's sign-in screen settles on,
// on the same X screen.
//
// "Complete" is read off the screen: bench/xframes starts the program and grabs the screen
// every few milliseconds; once the picture has not changed for a while, the moment it first
// showed that final picture is the figure. The final picture of each program's first round is
// saved (with the one before it) as the proof.
import { execFileSync, spawn } from 'node:child_process';
import { existsSync, mkdtempSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { BINARY, descendants, endProcesses, privateDirs, privateEnv, waitFor, within } from '../../tests/e2e/lib/app.mjs';
import { launch, privateBus, stopService, useService } from '../../tests/e2e/cases/support/signin.mjs';
import { ARTIFACTS, BARE, ROUNDS, XFRAMES, bareArgs, benchContext, ensureDir, needBuilt, note, pageSnapshotScript, row, savedPage } from '../lib/measure.mjs';

needBuilt(BINARY, BARE, XFRAMES);
const SETTLE_MS = Number(process.env.BENCH_SETTLE_MS || 3000);
const TIMEOUT_MS = 60_000;
const OUT = ensureDir(join(ARTIFACTS, 'startup'));

async function signInScreenSnapshot(bus) {
  const ctx = benchContext('startup-snapshot');
  try {
    const app = await launch(ctx, bus.env);
    const button = await app.browser.$('button=Sign in with Vantiro');
    await button.waitForDisplayed({ timeout: 30_000 });
    // The sign-in screen sizes its window: the reference shows the copy at the size it settles on.
    let last = '';
    await waitFor(
      async () => {
        const now = (await app.browser.execute(() => `${innerWidth}x${innerHeight}`));
        const same = now === last;
        last = now;
        return same;
      },
      { ms: 10_000, interval: 500, what: 'the sign-in window size to settle' },
    );
    const [width, height] = last.split('x').map(Number);
    return { html: await app.browser.execute(pageSnapshotScript), size: { width, height } };
  } finally {
    await ctx.end();
  }
}

/** Starts `command` under xframes; answers the ms to the settled picture. */
async function timeToSettled(label, command, args, env, keepFrames) {
  const dirs = privateDirs('vantiro-bench-start-');
  const frames = mkdtempSync(join(tmpdir(), 'vantiro-frames-'));
  const child = spawn(XFRAMES, [frames, String(SETTLE_MS), String(TIMEOUT_MS), '--', command, ...args], {
    env: privateEnv(dirs, env),
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let text = '';
  let errors = '';
  child.stderr.on('data', (d) => (errors += d));
  try {
    const line = await within(
      TIMEOUT_MS + 10_000,
      new Promise((resolve, reject) => {
        child.stdout.setEncoding('utf8');
        child.stdout.on('data', (d) => {
          text += d;
          const m = /^(complete|timeout) ([\d.]+)$/m.exec(text);
          if (m && /^settled$/m.test(text)) resolve(m);
        });
        child.once('exit', (code) => reject(new Error(`xframes ended (${code}): ${errors.trim()}`)));
      }),
      `${label} to settle`,
    );
    if (line[1] === 'timeout') throw new Error(`${label}: the screen did not settle within ${TIMEOUT_MS} ms`);
    const times = [...text.matchAll(/^frame ([\d.]+) /gm)].map((m) => Number(m[1]).toFixed(0));
    const frameCount = times.length;
    note(`${label}: pictures at ${times.join(', ')} ms`);
    if (keepFrames) {
      for (const f of ['final', 'before']) {
        const ppm = join(frames, `${f}.ppm`);
        if (existsSync(ppm)) execFileSync('convert', [ppm, join(OUT, `${label}-${f}.png`)]);
      }
      // Every picture of the start-up, named by when it appeared.
      for (const old of readdirSync(OUT)) if (old.startsWith(`${label}-at-`)) rmSync(join(OUT, old));
      times.forEach((ms, i) => {
        const ppm = join(frames, `frame-${i}.ppm`);
        if (existsSync(ppm)) execFileSync('convert', [ppm, join(OUT, `${label}-at-${String(ms).padStart(5, '0')}ms.png`)]);
      });
    }
    return { ms: Number(line[2]), frames: frameCount };
  } finally {
    await endProcesses([...descendants(child.pid)]);
    await endProcesses([child.pid]);
    rmSync(frames, { recursive: true, force: true });
    rmSync(dirs.base, { recursive: true, force: true });
  }
}

const ctx = benchContext('startup');
try {
  await useService();
  ctx.after(stopService);
  const bus = await privateBus(ctx);
  const { html, size } = await signInScreenSnapshot(bus);
  writeFileSync(join(OUT, 'sign-in-snapshot.html'), html);
  note(`sign-in window ${size.width}x${size.height}`);
  const page = savedPage(html);
  ctx.after(page.remove);

  const programs = [
    ['app', BINARY, []],
    ['bare', BARE, bareArgs(page.dir, size)],
  ];
  const ms = { app: [], bare: [] };
  // A start takes half a second, and one start's time swings by a third on this kind of machine:
  // at least fifteen rounds, five for each of the other benchmarks' (BENCH_STARTUP_ROUNDS to
  // choose).
  const rounds = Math.max(1, Number(process.env.BENCH_STARTUP_ROUNDS || Math.max(15, ROUNDS * 5)));
  for (let round = 0; round < rounds; round++) {
    // Interleaved, each first in turn, so that neither always starts on a warmer machine.
    const order = round % 2 ? [...programs].reverse() : programs;
    for (const [label, command, args] of order) {
      const r = await timeToSettled(label, command, args, bus.env, round === 0);
      ms[label].push(r.ms);
      note(`round ${round + 1} ${label}: sign-in screen complete at ${r.ms.toFixed(0)} ms (${r.frames} distinct pictures)`);
    }
  }
  note(`pictures at completion: ${join(OUT, 'app-final.png')}, ${join(OUT, 'bare-final.png')}`);
  row('start-up: exec to sign-in screen complete (ms)', ms.app, ms.bare, { digits: 0 });
} finally {
  await ctx.end();
}
