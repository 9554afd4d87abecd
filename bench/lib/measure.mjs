// What the benchmarks share: process trees and their memory and CPU from /proc, the bare
// engine showing a saved page, statistics and the table rows that bench/run.sh collects.
import { spawn } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { descendants, endProcesses, privateDirs, privateEnv, sleep, waitFor } from '../../tests/e2e/lib/app.mjs';

export const ROOT = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
export const BUILD = process.env.VANTIRO_BUILD || join(ROOT, 'build');
export const BARE = join(BUILD, 'bench/bare_webview');
export const XFRAMES = join(BUILD, 'bench/xframes');
export const DIST = join(BUILD, 'web/dist');
export const ARTIFACTS = process.env.BENCH_ARTIFACTS || join(ROOT, 'bench/.artifacts');
export const ROUNDS = Math.max(1, Number(process.env.BENCH_ROUNDS || 3));

export function needBuilt(...files) {
  for (const f of files) {
    if (!existsSync(f)) {
      console.error(`${f} missing: build first (cmake -S . -B build && cmake --build build)`);
      process.exit(1);
    }
  }
}

export const tree = (pid) => [pid, ...descendants(pid)];

const statFields = (text) => text.slice(text.lastIndexOf(')') + 2).split(' ');

/** PSS summed over `pids`, in KiB. */
export function pssKiB(pids) {
  let pss = 0;
  for (const pid of pids) {
    try {
      pss += Number(/^Pss:\s+(\d+)/m.exec(readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'))?.[1] ?? 0);
    } catch {
      // ended meanwhile
    }
  }
  return pss;
}

const TICK_MS = 10; // USER_HZ is 100 on Linux

/** CPU time of every thread of `pids` so far: Map "pid/tid comm" -> ms. */
function threadTimes(pids) {
  const out = new Map();
  for (const pid of pids) {
    let tids;
    try {
      tids = readdirSync(`/proc/${pid}/task`);
    } catch {
      continue;
    }
    let comm = '';
    try {
      comm = readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
    } catch {
      // ended meanwhile
    }
    for (const tid of tids) {
      try {
        const text = readFileSync(`/proc/${pid}/task/${tid}/stat`, 'utf8');
        const name = text.slice(text.indexOf('(') + 1, text.lastIndexOf(')'));
        const f = statFields(text);
        out.set(`${comm}:${name}:${tid}`, (Number(f[11]) + Number(f[12])) * TICK_MS);
      } catch {
        // ended meanwhile
      }
    }
  }
  return out;
}

/**
 * The CPU that the process tree of `pid` uses over `ms`, in percent of one core, with the
 * threads that used most ("process:thread" -> percent).
 */
export async function cpuOver(pid, ms) {
  const before = threadTimes(tree(pid));
  const t0 = performance.now();
  await sleep(ms);
  const after = threadTimes(tree(pid));
  const wall = performance.now() - t0;
  let total = 0;
  const byThread = new Map();
  for (const [key, t] of after) {
    const used = t - (before.get(key) ?? 0);
    if (used <= 0) continue;
    total += used;
    const name = key.slice(0, key.lastIndexOf(':'));
    byThread.set(name, (byThread.get(name) ?? 0) + used);
  }
  const top = [...byThread].sort((a, b) => b[1] - a[1]).slice(0, 4).map(([n, t]) => `${n} ${((100 * t) / wall).toFixed(2)}%`);
  return { percent: (100 * total) / wall, top };
}

/**
 * Waits until the CPU of the process tree of `pid` has levelled off (a fresh web process
 * compiles shaders and rasterises for a while, longer on a loaded machine): two windows of
 * `windowMs` in a row within a quarter (or 0.3 points) of each other, after at least `minMs`
 * and at most `maxMs`.
 */
export async function settleCpu(pid, { minMs = 15_000, windowMs = 2000, maxMs = 90_000 } = {}) {
  const deadline = Date.now() + maxMs;
  await sleep(minMs);
  let last = (await cpuOver(pid, windowMs)).percent;
  while (Date.now() < deadline) {
    const now = (await cpuOver(pid, windowMs)).percent;
    if (Math.abs(now - last) <= Math.max(0.3, 0.25 * last)) return now;
    last = now;
  }
  note(`CPU of ${pid} did not level off within ${maxMs} ms (last ${last.toFixed(2)}%)`);
  return last;
}

export function stats(xs) {
  const s = [...xs].sort((a, b) => a - b);
  const median = s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
  return { min: s[0], median, max: s[s.length - 1] };
}

/**
 * One row of the table. `app` and `ref` are the figures of each round (ref null: no
 * reference). Columns: the app's median, the reference's median, the median of the rounds'
 * ratios, and min / median / max of those ratios (of the app's figure without a reference).
 */
export function row(figure, app, ref = null, { unit = '', digits = 1 } = {}) {
  const f = (v) => `${v.toFixed(digits)}${unit ? ` ${unit}` : ''}`;
  const a = stats(app);
  if (!ref) {
    const spread = app.length > 1 ? `${f(a.min)} / ${f(a.median)} / ${f(a.max)}` : '—';
    console.log(`| ${figure} | ${f(a.median)} | — | — | ${spread} |`);
    return;
  }
  const r = stats(ref);
  const ratios = app.map((v, i) => (ref[i] > 0 ? v / ref[i] : NaN)).filter(Number.isFinite);
  const q = ratios.length ? stats(ratios) : null;
  const x = (v) => v.toFixed(2);
  console.log(`| ${figure} | ${f(a.median)} | ${f(r.median)} | ${q ? x(q.median) : '—'} | ${q && ratios.length > 1 ? `${x(q.min)} / ${x(q.median)} / ${x(q.max)}` : '—'} |`);
}

/** Notes for the reader of a run, kept out of the table (stderr). */
export const note = (...parts) => console.error(`  ${parts.join(' ')}`);

/** A test-like context for the harness's helpers: `after` callbacks run by `end()`. */
export function benchContext(name) {
  const afters = [];
  return {
    name,
    fullName: name,
    after: (fn) => afters.push(fn),
    end: async () => {
      for (const fn of afters.reverse()) await fn();
      afters.length = 0;
    },
  };
}

/**
 * The page as it stands, without its scripts: the DOM with every stylesheet of the page's
 * origin inlined. Run in the page (WebDriver execute).
 */
export function pageSnapshotScript() {
  const css = [];
  for (const sheet of document.styleSheets) {
    try {
      css.push([...sheet.cssRules].map((r) => r.cssText).join('\n'));
    } catch {
      // another origin's stylesheet: its link stays in the copy
    }
  }
  const copy = document.documentElement.cloneNode(true);
  for (const el of copy.querySelectorAll('script, link[rel="modulepreload"], style')) el.remove();
  for (const el of copy.querySelectorAll('link[rel="stylesheet"]')) if (new URL(el.href, location.href).origin === location.origin) el.remove();
  const style = document.createElement('style');
  style.textContent = css.join('\n');
  copy.querySelector('head').append(style);
  return `<!doctype html>\n${copy.outerHTML}`;
}

/** Stops every animation of a saved page: the engine's floor for an idle page. */
export const frozen = (html) =>
  html
    .replace(/<animate\w*\b[^>]*\/>|<animate\w*\b[^>]*>\s*<\/animate\w*>/g, '')
    .replace('</head>', '<style>*,*::before,*::after{animation:none!important;transition:none!important}</style></head>');

/** A folder the bare engine serves: `html` as index.html beside everything else the built page has. */
export function savedPage(html) {
  const dir = mkdtempSync(join(tmpdir(), 'vantiro-bench-page-'));
  writeFileSync(join(dir, 'index.html'), html);
  for (const f of readdirSync(DIST)) if (f !== 'index.html') symlinkSync(join(DIST, f), join(dir, f));
  return { dir, remove: () => rmSync(dir, { recursive: true, force: true }) };
}

/** The bare engine's arguments for `folder` in a window of `size` ({width, height}, default 1200x800). */
export const bareArgs = (folder, size) => [folder, ...(size ? ['--size', `${size.width}x${size.height}`] : [])];

/** Starts the bare engine on `folder` with a private HOME; answers { pid, stop }. */
export function startBare(folder, env = {}, size = null) {
  return startProgram(BARE, bareArgs(folder, size), env, 'vantiro-bench-bare-');
}

/** Starts `command` with a private HOME and no WebDriver; answers { pid, stop }. */
export function startProgram(command, args = [], env = {}, prefix = 'vantiro-bench-') {
  const dirs = privateDirs(prefix);
  const child = spawn(command, args, { env: privateEnv(dirs, env), stdio: 'ignore' });
  return {
    pid: child.pid,
    child,
    stop: async () => {
      await endProcesses([...descendants(child.pid), child.pid]);
      rmSync(dirs.base, { recursive: true, force: true });
    },
  };
}

/** Waits until the process tree of `pid` has its web process (the page is being drawn). */
export async function waitForWebProcess(pid, ms = 30_000) {
  await waitFor(
    () =>
      descendants(pid).some((p) => {
        try {
          return readFileSync(`/proc/${p}/comm`, 'utf8').startsWith('WebKitWebProces');
        } catch {
          return false;
        }
      }),
    { ms, what: 'the web process' },
  );
}

export function ensureDir(dir) {
  mkdirSync(dir, { recursive: true });
  return dir;
}

/**
 * In the page: the live transcript's length, the sequence of its last line (scripted meetings
 * number their chunks from 1; lines far from the view are not in the page).
 */
export function transcriptLength() {
  const all = document.querySelectorAll('[data-testid="transcript-line"]');
  return all.length ? Number(all[all.length - 1].getAttribute('data-seq')) : 0;
}
