#!/usr/bin/env node
// Runs the end-to-end cases (cases/*.test.mjs, or those named on the command line) with
// node:test, under a private session bus and a private Xvfb display, with a Secret Service
// (gnome-keyring, unlocked with a throwaway password) on that bus. The bus and the services it
// starts get a private HOME and XDG folders, removed at the end.
//   node tests/e2e/run.mjs [cases/main.test.mjs ...]
import { execFileSync, spawn } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { basename, dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const HERE = dirname(fileURLToPath(import.meta.url));
// Per case file: the update case installs and relaunches the app several times.
const CASE_TIMEOUT_MS = 300_000;

if (!existsSync(join(HERE, 'node_modules', 'webdriverio'))) {
  console.error('[e2e] tests/e2e/node_modules missing: run tools/setup.sh');
  process.exit(1);
}

function run(cmd, args, env = process.env) {
  return new Promise((resolveExit) => {
    const child = spawn(cmd, args, { stdio: 'inherit', env });
    const forward = (sig) => child.kill(sig);
    process.on('SIGINT', forward);
    process.on('SIGTERM', forward);
    child.on('exit', (code, signal) => resolveExit(code ?? (signal ? 1 : 0)));
  });
}

const inSession = process.env.VANTIRO_E2E_SESSION === '1';
if (!inSession) {
  // Re-enter this script inside its own bus and display; both end with it.
  const base = mkdtempSync(join(tmpdir(), 'vantiro-e2e-session-'));
  const env = { ...process.env, VANTIRO_E2E_SESSION: '1', NO_AT_BRIDGE: '1' };
  for (const [key, dir] of [
    ['HOME', 'home'],
    ['XDG_DATA_HOME', 'data'],
    ['XDG_CONFIG_HOME', 'config'],
    ['XDG_CACHE_HOME', 'cache'],
    ['XDG_RUNTIME_DIR', 'runtime'],
  ]) {
    env[key] = join(base, dir);
    mkdirSync(env[key], { mode: 0o700 });
  }
  const code = await run('dbus-run-session', [
    '--',
    'xvfb-run',
    '-a',
    '-s',
    '-screen 0 1280x800x24',
    process.execPath,
    fileURLToPath(import.meta.url),
    ...process.argv.slice(2),
  ], env);
  rmSync(base, { recursive: true, force: true });
  process.exit(code);
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const hasName = (name) => {
  try {
    const out = execFileSync('gdbus', ['call', '--session', '--dest', 'org.freedesktop.DBus', '--object-path',
      '/org/freedesktop/DBus', '--method', 'org.freedesktop.DBus.NameHasOwner', name], { encoding: 'utf8', timeout: 5000 });
    return out.includes('true');
  } catch {
    return false;
  }
};

// The Secret Service of this session, ended by its PID when the cases are done.
const keyring = spawn('gnome-keyring-daemon', ['--foreground', '--unlock', '--components=secrets'], {
  stdio: ['pipe', 'ignore', 'inherit'],
});
keyring.stdin.end('e2e-throwaway-password');
const keyringReady = Date.now() + 10_000;
while (!hasName('org.freedesktop.secrets')) {
  if (keyring.exitCode !== null || Date.now() > keyringReady) {
    console.error('[e2e] gnome-keyring-daemon did not start');
    keyring.kill('SIGKILL');
    process.exit(1);
  }
  await sleep(100);
}

// The service stand-in on the origin the executable was built with, shared by the cases
// (each signs in a user of its own); ended by its PID when the cases are done.
const builtApiOrigin = (() => {
  const binary = process.env.VANTIRO_BINARY || join(HERE, '../../build/src/lib/vantiro');
  try {
    const cache = readFileSync(join(dirname(binary), '../../CMakeCache.txt'), 'utf8');
    return /^VANTIRO_API_ORIGIN:[A-Z]+=(.*)$/m.exec(cache)?.[1] || 'http://127.0.0.1:8787';
  } catch {
    return 'http://127.0.0.1:8787';
  }
})();
const service = spawn(process.execPath, [join(HERE, '../../tools/service/server.mjs'), '--port', new URL(builtApiOrigin).port || '80'], {
  stdio: ['ignore', 'pipe', 'inherit'],
});
const serviceLine = await new Promise((resolveLine) => {
  let out = '';
  const timer = setTimeout(() => resolveLine(''), 10_000);
  service.stdout.on('data', (d) => {
    out += d;
    if (out.includes('\n')) {
      clearTimeout(timer);
      resolveLine(out.split('\n')[0]);
    }
  });
  service.once('exit', () => resolveLine(''));
});
if (!serviceLine.startsWith('listening')) {
  console.error(`[e2e] the service stand-in did not start on ${builtApiOrigin}`);
  service.kill('SIGKILL');
  keyring.kill('SIGKILL');
  process.exit(1);
}

const requested = process.argv.slice(2).map((f) => resolve(f));
const cases = requested.length
  ? requested
  : readdirSync(join(HERE, 'cases'))
      .filter((f) => f.endsWith('.test.mjs'))
      .sort()
      .map((f) => join(HERE, 'cases', f));
const concurrency = process.env.VANTIRO_E2E_CONCURRENCY || '2';
// The stand-in's review state (meetings' reviews, polls, shares) is one for all users, and the
// review and summary files set and reset it: they run one at a time, after the others.
const sharesReviewState = (file) => /^(review|summary)/.test(basename(file));
const testRun = (files, n) =>
  files.length === 0
    ? Promise.resolve(0)
    : run(process.execPath, [
        '--test',
        `--test-concurrency=${n}`,
        `--test-timeout=${CASE_TIMEOUT_MS}`,
        '--test-reporter=spec',
        ...files,
      ]);
const parallelCode = await testRun(cases.filter((f) => !sharesReviewState(f)), concurrency);
const serialCode = await testRun(cases.filter(sharesReviewState), '1');
const code = parallelCode || serialCode;
service.kill('SIGTERM');
await Promise.race([new Promise((r) => service.once('exit', r)), sleep(3000)]);
if (service.exitCode === null && service.signalCode === null) service.kill('SIGKILL');
keyring.kill('SIGTERM');
await Promise.race([new Promise((r) => keyring.once('exit', r)), sleep(3000)]);
if (keyring.exitCode === null && keyring.signalCode === null) keyring.kill('SIGKILL');
process.exit(code);
