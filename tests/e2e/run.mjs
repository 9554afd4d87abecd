#!/usr/bin/env node
// Runs the end-to-end cases (cases/*.test.mjs, or those named on the command line) with
// node:test, under a private session bus and a private Xvfb display.
//   node tests/e2e/run.mjs [cases/main.test.mjs ...]
import { spawn } from 'node:child_process';
import { existsSync, readdirSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const HERE = dirname(fileURLToPath(import.meta.url));
const CASE_TIMEOUT_MS = 180_000;

if (!existsSync(join(HERE, 'node_modules', 'webdriverio'))) {
  console.error('[e2e] tests/e2e/node_modules missing: run tools/setup.sh');
  process.exit(1);
}

function run(cmd, args) {
  return new Promise((resolveExit) => {
    const child = spawn(cmd, args, { stdio: 'inherit' });
    const forward = (sig) => child.kill(sig);
    process.on('SIGINT', forward);
    process.on('SIGTERM', forward);
    child.on('exit', (code, signal) => resolveExit(code ?? (signal ? 1 : 0)));
  });
}

const inSession = process.env.VANTIRO_E2E_SESSION === '1';
if (!inSession) {
  // Re-enter this script inside its own bus and display; both end with it.
  process.env.VANTIRO_E2E_SESSION = '1';
  const code = await run('dbus-run-session', [
    '--',
    'xvfb-run',
    '-a',
    '-s',
    '-screen 0 1280x800x24',
    process.execPath,
    fileURLToPath(import.meta.url),
    ...process.argv.slice(2),
  ]);
  process.exit(code);
}

const requested = process.argv.slice(2).map((f) => resolve(f));
const cases = requested.length
  ? requested
  : readdirSync(join(HERE, 'cases'))
      .filter((f) => f.endsWith('.test.mjs'))
      .sort()
      .map((f) => join(HERE, 'cases', f));
const concurrency = process.env.VANTIRO_E2E_CONCURRENCY || '2';
process.exit(
  await run(process.execPath, [
    '--test',
    `--test-concurrency=${concurrency}`,
    `--test-timeout=${CASE_TIMEOUT_MS}`,
    '--test-reporter=spec',
    ...cases,
  ]),
);
