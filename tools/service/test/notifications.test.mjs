// The notification stream: the bearer check, pushed and raw events, a dropped stream, 401 on request.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { startService } from '../server.mjs';
import { DEMO_USER } from '../state.mjs';

/** The text of an open stream until `until` is in it. */
async function readUntil(reader, until) {
  const decoder = new TextDecoder();
  let text = '';
  while (!text.includes(until)) {
    const { done, value } = await reader.read();
    if (done) return { text, done: true };
    text += decoder.decode(value, { stream: true });
  }
  return { text, done: false };
}

test('notification stream', async (t) => {
  const svc = await startService({ port: 0 });
  t.after(() => svc.close());
  const token = svc.state.issueAccessToken(DEMO_USER.userId);
  const post = async (path, body = {}) =>
    (await fetch(`${svc.origin}${path}`, { method: 'POST', body: JSON.stringify(body), headers: { 'Content-Type': 'application/json' } })).json();
  const open = (bearer = token) => fetch(`${svc.origin}/notifications/stream`, { headers: bearer ? { Authorization: `Bearer ${bearer}` } : {} });

  await t.test('the stream needs a valid bearer token', async () => {
    assert.equal((await open(null)).status, 401);
    assert.equal((await open('nope')).status, 401);
  });

  await t.test('pushed and raw events reach the open stream; a drop ends it', async () => {
    const res = await open();
    assert.equal(res.status, 200);
    assert.match(res.headers.get('content-type'), /^text\/event-stream/);
    const reader = res.body.getReader();
    await readUntil(reader, '\n\n');
    const pushed = await post('/__test/notifications/push', { notificationId: 'n-1', type: 'meeting-starting', calendarEventId: 'evt/1', title: 'Café "Q3"' });
    assert.equal(pushed.streams, 1);
    const { text } = await readUntil(reader, 'evt/1');
    assert.equal(text, `data: ${JSON.stringify(pushed.event)}\n\n`);
    assert.deepEqual(pushed.event, { notificationId: 'n-1', type: 'meeting-starting', calendarEventId: 'evt/1', title: 'Café "Q3"' });
    await post('/__test/notifications/raw', { text: 'data: {oops}\r\n\r\n' });
    assert.equal((await readUntil(reader, 'oops}\r\n\r\n')).done, false);
    assert.equal((await post('/__test/notifications/drop', {})).streams, 1);
    await assert.rejects(readUntil(reader, 'never'));
  });

  await t.test('the next requests can be answered with 401', async () => {
    await post('/__test/notifications/unauthorized', { times: 1 });
    assert.equal((await open()).status, 401);
    const res = await open();
    assert.equal(res.status, 200);
    await res.body.cancel();
    const { connections } = await (await fetch(`${svc.origin}/__test/notifications/streams?userId=${DEMO_USER.userId}`)).json();
    assert.deepEqual(connections.slice(-2).map((c) => c.status), [401, 200]);
  });

  await t.test("a user's 401 is that user's alone", async () => {
    const other = await post('/__test/users', {});
    await post('/__test/notifications/unauthorized', { userId: other.userId, times: 1 });
    const mine = await open();
    assert.equal(mine.status, 200);
    await mine.body.cancel();
    assert.equal((await open(svc.state.issueAccessToken(other.userId))).status, 401);
    const again = await open(svc.state.issueAccessToken(other.userId));
    assert.equal(again.status, 200);
    await again.body.cancel();
  });
});
