// The scripted meeting streams: order, resume, faults, history.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { startService } from '../server.mjs';
import { DEMO_USER } from '../state.mjs';
import { eventText, generateMeeting } from '../scripts/meeting.mjs';

const ORG = 'org_acme_7c1d';

/** Reads an event stream until `count` events arrived (or the body ends); the raw events. */
async function readEvents(res, count) {
  const events = [];
  const decoder = new TextDecoder();
  let buffer = '';
  const reader = res.body.getReader();
  try {
    while (events.length < count) {
      const { done, value } = await reader.read();
      if (done) break;
      buffer += decoder.decode(value, { stream: true });
      let end;
      while ((end = buffer.indexOf('\n\n')) >= 0 && events.length < count) {
        const block = buffer.slice(0, end);
        buffer = buffer.slice(end + 2);
        const lines = block.split('\n').filter((l) => !l.startsWith(':'));
        const data = lines.filter((l) => l.startsWith('data: ')).map((l) => l.slice(6));
        if (data.length === 0) continue;
        const field = (name) => lines.find((l) => l.startsWith(`${name}: `))?.slice(name.length + 2) ?? null;
        events.push({ id: field('id'), event: field('event'), data: data.join('\n') });
      }
    }
  } finally {
    await reader.cancel().catch(() => {});
  }
  return events;
}

async function withService(fn) {
  const svc = await startService({ port: 0 });
  const token = svc.state.issueAccessToken(DEMO_USER.userId);
  const post = (path, body) =>
    fetch(`${svc.origin}${path}`, { method: 'POST', body: JSON.stringify(body), headers: { 'Content-Type': 'application/json' } });
  const open = (id, kind, headers = {}) =>
    fetch(`${svc.origin}/live-session/${encodeURIComponent(id)}/stream/${kind}?organizationId=${ORG}`, {
      headers: { Authorization: `Bearer ${token}`, ...headers },
    });
  try {
    await fn({ svc, token, post, open });
  } finally {
    await svc.close();
  }
}

test('a meeting script is generated the same way every time and holds every kind of event', () => {
  const a = generateMeeting({ calendarEventId: 'm', chunks: 48 });
  assert.deepEqual(a, generateMeeting({ calendarEventId: 'm', chunks: 48 }));
  const kinds = new Set(a.coaching.map((e) => e.event));
  for (const k of ['coaching.buyers', 'coaching.pending', 'coaching.delta', 'coaching.turn', 'coaching.interrupted', 'coaching.debug', 'session.ended', 'analysis.ready']) {
    assert.ok(kinds.has(k), k);
  }
  assert.deepEqual(a.transcript.filter((e) => e.event === 'transcript.chunk').map((e) => e.payload.chunkSeq), Array.from({ length: 48 }, (_, i) => i + 1));
  assert.ok(a.coaching.some((e) => e.event === 'coaching.turn' && e.payload.transcriptAnchorSeq === null));
  assert.equal(generateMeeting({ calendarEventId: 'long', chunks: 2000 }).transcript.filter((e) => e.event === 'transcript.chunk').length, 2000);
  assert.match(eventText({ id: 'c1', event: 'e', payload: { a: 1 }, multiline: true }), /^id: c1\nevent: e\ndata: \{\ndata:   "a": 1\ndata: \}\n\n$/);
});

test('streams play the script in order and the transcript resumes after Last-Event-ID', async () => {
  await withService(async ({ post, open }) => {
    await post('/__test/meeting-script', { calendarEventId: 'm 1', chunks: 16, speed: 1000 });
    const script = generateMeeting({ calendarEventId: 'm 1', chunks: 16 });

    const coaching = await readEvents(await open('m 1', 'coaching'), script.coaching.length);
    assert.deepEqual(coaching.map((e) => [e.id, e.event]), script.coaching.map((e) => [e.id, e.event]));
    assert.deepEqual(coaching.map((e) => JSON.parse(e.data)), script.coaching.map((e) => e.payload));

    const res = await open('m 1', 'transcript', { 'Last-Event-ID': '10' });
    assert.equal(res.headers.get('content-type'), 'text/event-stream; charset=utf-8');
    const rest = await readEvents(res, 6);
    assert.deepEqual(rest.map((e) => e.id), ['11', '12', '13', '14', '15', '16']);
  });
});

test('the history holds the turns sent so far, with the ids of the live turns', async () => {
  await withService(async ({ svc, token, post, open }) => {
    await post('/__test/meeting-script', { calendarEventId: 'm2', chunks: 24, speed: 1000 });
    const history = () =>
      fetch(`${svc.origin}/live-session/m2/coaching/history?organizationId=${ORG}`, { headers: { Authorization: `Bearer ${token}` } }).then((r) => r.json());
    assert.deepEqual(await history(), { items: [] });
    const script = generateMeeting({ calendarEventId: 'm2', chunks: 24 });
    await readEvents(await open('m2', 'coaching'), script.coaching.length);
    const { items } = await history();
    assert.deepEqual(items.map((i) => i.id ?? `ask-${i.askId}`), ['auto-1-8', 'auto-2-16', 'auto-3-24', 'ask-ask_1']);
  });
});

test('stream faults and refusals', async () => {
  await withService(async ({ svc, post, open }) => {
    await post('/__test/meeting-script', { calendarEventId: 'm3', chunks: 10, speed: 1000 });
    await post('/__test/stream-fault', { mode: '401', stream: 'transcript' });
    await post('/__test/stream-fault', { mode: '503', stream: 'transcript' });
    assert.equal((await open('m3', 'transcript')).status, 401);
    assert.equal((await open('m3', 'transcript')).status, 503);

    await post('/__test/stream-fault', { mode: 'drop', afterEvents: 2 });
    const dropped = await open('m3', 'transcript');
    const reader = dropped.body.getReader();
    let text = '';
    await assert.rejects(async () => {
      for (;;) {
        const { done, value } = await reader.read();
        if (done) return;
        text += new TextDecoder().decode(value);
      }
    });
    assert.match(text, /id: 2\n/);
    assert.doesNotMatch(text, /id: 3\nevent: transcript.chunk\ndata/); // cut inside the third event

    const unauth = await fetch(`${svc.origin}/live-session/m3/stream/coaching?organizationId=${ORG}`, { headers: { Authorization: 'Bearer nope' } });
    assert.equal(unauth.status, 401);
    const other = await fetch(`${svc.origin}/live-session/m3/stream/coaching?organizationId=org_x`, {
      headers: { Authorization: `Bearer ${svc.state.issueAccessToken(DEMO_USER.userId)}` },
    });
    assert.equal(other.status, 403);
    const { connections } = await fetch(`${svc.origin}/__test/streams`).then((r) => r.json());
    assert.deepEqual(connections.map((c) => c.fault), ['401', '503', 'drop', null, null]);
  });
});
