// See bench/startup. For each program and run: start it with WebKit's inspector server on a
// free port, sample memory once the page has settled, then attach WebKitWebDriver to read the
// page's paint timing; "first paint" is the first contentful paint, measured from just before
// the process was spawned. Memory: RSS and PSS summed over the process and its descendants
// (the WebKit web and network processes).
import { spawn } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const ROOT = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const BUILD = process.env.VANTIRO_BUILD || join(ROOT, 'build');
const APP = join(BUILD, 'src/lib/vantiro');
const BARE = join(BUILD, 'bench/bare_webview');
const DIST = join(BUILD, 'web/dist');
const RUNS = Number(process.argv[2] || 3);
const SETTLE_MS = 4000;
const TIMEOUT_MS = 20000;

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

for (const f of [APP, BARE, join(DIST, 'index.html')]) {
  if (!existsSync(f)) {
    console.error(`${f} missing: build first (cmake -S . -B build -DVANTIRO_AUTOMATION=ON && cmake --build build)`);
    process.exit(1);
  }
}
{
  const { automationBuildProblem } = await import('../tests/e2e/lib/app.mjs');
  const problem = automationBuildProblem(APP);
  if (problem) {
    console.error(problem);
    process.exit(1);
  }
}

function freePort() {
  return new Promise((res, rej) => {
    const s = createServer();
    s.on('error', rej);
    s.listen(0, '127.0.0.1', () => {
      const { port } = s.address();
      s.close(() => res(port));
    });
  });
}

function descendants(pid) {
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
  const out = [];
  const walk = (p) => (kids.get(p) ?? []).forEach((c) => (walk(c), out.push(c)));
  walk(pid);
  return out;
}

function memoryKiB(pids) {
  let rss = 0;
  let pss = 0;
  for (const pid of pids) {
    try {
      rss += Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, 'utf8'))?.[1] ?? 0);
      pss += Number(/^Pss:\s+(\d+)/m.exec(readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'))?.[1] ?? 0);
    } catch {
      // gone meanwhile
    }
  }
  return { rss, pss };
}

async function endAll(pids) {
  for (const p of pids) {
    try {
      process.kill(p, 'SIGTERM');
    } catch {
      // gone
    }
  }
  const alive = (p) => {
    try {
      process.kill(p, 0);
      return true;
    } catch {
      return false;
    }
  };
  const deadline = Date.now() + 3000;
  while (pids.some(alive) && Date.now() < deadline) await sleep(50);
  for (const p of pids.filter(alive)) process.kill(p, 'SIGKILL');
}

async function wd(port, method, path, body) {
  const r = await fetch(`http://127.0.0.1:${port}${path}`, {
    method,
    headers: { 'content-type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
    signal: AbortSignal.timeout(TIMEOUT_MS),
  });
  const json = await r.json();
  if (json.value?.error) throw new Error(`${method} ${path}: ${json.value.error} ${json.value.message ?? ''}`);
  return json.value;
}

const PAINT_SCRIPT = `const p = performance.getEntriesByType('paint');
const e = p.find((x) => x.name === 'first-contentful-paint') || p.find((x) => x.name === 'first-paint');
return e ? performance.timeOrigin + e.startTime : null;`;

async function measure(name, command, args) {
  const base = mkdtempSync(join(tmpdir(), 'vantiro-bench-'));
  const env = { ...process.env, NO_AT_BRIDGE: '1' };
  for (const [k, d] of [['HOME', 'home'], ['XDG_DATA_HOME', 'data'], ['XDG_CONFIG_HOME', 'config'], ['XDG_CACHE_HOME', 'cache'], ['XDG_RUNTIME_DIR', 'runtime']]) {
    env[k] = join(base, d);
    mkdirSync(env[k], { mode: 0o700 });
  }
  const inspector = await freePort();
  env.WEBKIT_INSPECTOR_SERVER = `127.0.0.1:${inspector}`;
  const t0 = Date.now();
  const child = spawn(command, args, { env, stdio: 'ignore' });
  let driver = null;
  try {
    await sleep(SETTLE_MS);
    if (child.exitCode !== null) throw new Error(`${name} exited with ${child.exitCode}`);
    const mem = memoryKiB([child.pid, ...descendants(child.pid)]);

    const port = await freePort();
    driver = spawn('WebKitWebDriver', [`--port=${port}`, `--target=127.0.0.1:${inspector}`], { stdio: 'ignore' });
    const deadline = Date.now() + TIMEOUT_MS;
    for (;;) {
      try {
        if ((await fetch(`http://127.0.0.1:${port}/status`)).ok) break;
      } catch {
        // not listening yet
      }
      if (Date.now() > deadline) throw new Error('WebKitWebDriver did not start');
      await sleep(100);
    }
    const session = await wd(port, 'POST', '/session', { capabilities: {} });
    const paintedAt = await wd(port, 'POST', `/session/${session.sessionId}/execute/sync`, { script: PAINT_SCRIPT, args: [] });
    await wd(port, 'DELETE', `/session/${session.sessionId}`).catch(() => {});
    if (paintedAt === null) throw new Error(`${name}: the page reported no paint`);
    return { paintMs: paintedAt - t0, rssMiB: mem.rss / 1024, pssMiB: mem.pss / 1024 };
  } finally {
    await endAll([...descendants(child.pid), child.pid, ...(driver ? [driver.pid] : [])]);
    rmSync(base, { recursive: true, force: true });
  }
}

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

const programs = [
  ['vantiro', APP, ['--automation']],
  ['bare webview', BARE, [DIST, '--automation']],
];
const results = Object.fromEntries(programs.map(([n]) => [n, []]));
for (let run = 1; run <= RUNS; run++) {
  for (const [name, command, args] of programs) {
    const r = await measure(name, command, args);
    results[name].push(r);
    console.log(`run ${run} ${name.padEnd(12)} first paint ${r.paintMs.toFixed(0)} ms, RSS ${r.rssMiB.toFixed(1)} MiB, PSS ${r.pssMiB.toFixed(1)} MiB`);
  }
}

const summary = Object.fromEntries(
  Object.entries(results).map(([n, rs]) => [
    n,
    { paint: median(rs.map((r) => r.paintMs)), rss: median(rs.map((r) => r.rssMiB)), pss: median(rs.map((r) => r.pssMiB)) },
  ]),
);
const a = summary['vantiro'];
const b = summary['bare webview'];
console.log(`\nmedian of ${RUNS} runs          first paint      RSS (sum)      PSS (sum)`);
for (const [n, s] of Object.entries(summary)) {
  console.log(`${n.padEnd(26)} ${s.paint.toFixed(0).padStart(8)} ms ${s.rss.toFixed(1).padStart(10)} MiB ${s.pss.toFixed(1).padStart(10)} MiB`);
}
console.log(`${'ratio vantiro / bare'.padEnd(26)} ${(a.paint / b.paint).toFixed(2).padStart(11)} ${(a.rss / b.rss).toFixed(2).padStart(14)} ${(a.pss / b.pss).toFixed(2).padStart(14)}`);
