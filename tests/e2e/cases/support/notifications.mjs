// Support of the notification cases: the tests' notification server on a private bus, and the
// service stand-in's notification stream controls.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { ROOT, endProcesses, waitFor } from '../../lib/app.mjs';
import { SERVICE, service } from './signin.mjs';

const FAKE_NOTIFD = join(process.env.VANTIRO_BUILD_DIR || join(ROOT, 'build'), 'tests/notification/fake_notifd');
export const WAIT_MS = 30_000;

/** The notification server on the test's bus: what it showed, and answers to it. */
export async function notificationServer(t, env) {
  if (!existsSync(FAKE_NOTIFD)) throw new Error(`${FAKE_NOTIFD} missing: build first`);
  const child = spawn(FAKE_NOTIFD, [], { env: { ...process.env, ...env }, stdio: ['pipe', 'pipe', 'inherit'] });
  t.after(() => endProcesses([child.pid]));
  const shown = [];
  let ready = false;
  let buffer = '';
  child.stdout.setEncoding('utf8');
  child.stdout.on('data', (d) => {
    buffer += d;
    let i;
    while ((i = buffer.indexOf('\n')) >= 0) {
      const line = buffer.slice(0, i);
      buffer = buffer.slice(i + 1);
      if (line === 'READY') ready = true;
      else if (line.startsWith('NOTIFY ')) shown.push(JSON.parse(line.slice(7)));
    }
  });
  await waitFor(() => ready, { what: 'the notification server on the bus' });
  return {
    shown,
    /** The notification whose title is `summary`, once shown. */
    waitFor: (summary) => waitFor(() => shown.find((n) => n.summary === summary), { ms: WAIT_MS, what: `the notification "${summary}"` }),
    action: (id, key) => child.stdin.write(`action ${id} ${key}\n`),
    close: (id, reason) => child.stdin.write(`close ${id} ${reason}\n`),
  };
}

export const streamsOf = async (userId) => (await (await fetch(`${SERVICE}/__test/notifications/streams?userId=${encodeURIComponent(userId)}`)).json());

export async function push(userId, event) {
  const r = await service('/__test/notifications/push', { userId, ...event });
  assert.equal(r.streams, 1, 'one open stream of the user');
  return r.event;
}

