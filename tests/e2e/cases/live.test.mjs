// The live streams of a scripted meeting in the real webview, through the native relay:
// every event in order, a dropped transcript resumed with Last-Event-ID, a 401 renewed once.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { randomUUID } from 'node:crypto';
import { waitFor } from '../lib/app.mjs';
import { SERVICE, post as service, signedInApp } from './screens/support.mjs';

const STREAM_WAIT_MS = 30_000;

const getJson = async (path) => {
  const res = await fetch(`${SERVICE}${path}`);
  if (!res.ok) throw new Error(`${path}: HTTP ${res.status}`);
  return res.json();
};

/** A meeting of the test's own, played fast. */
async function scriptedMeeting(options = {}) {
  const calendarEventId = `e2e-${randomUUID()}`;
  await service('/__test/meeting-script', { calendarEventId, chunks: 24, speed: 25, ...options });
  return getJson(`/__test/meeting-script/${calendarEventId}`);
}

const streamsOf = async (calendarEventId, kind) =>
  (await getJson(`/__test/streams?calendarEventId=${encodeURIComponent(calendarEventId)}`)).connections.filter((c) => c.kind === kind);

const startProbe = (browser, calendarEventId) =>
  browser.execute((id) => window.__vantiroLiveProbe.start({ calendarEventId: id }), calendarEventId);
const readProbe = (browser, id) => browser.execute((n) => window.__vantiroLiveProbe.read(n), id);
const stopProbe = (browser, id) => browser.execute((n) => window.__vantiroLiveProbe.stop(n), id);

/** Waits until the probe holds the whole transcript and the end of the session. */
async function untilPlayed(browser, id, script) {
  const chunks = script.transcript.filter((e) => e.event === 'transcript.chunk').length;
  // The session's end is counted as its event arrives; the turns before it show once the page
  // has rendered them.
  const turns = expectedCoaching(script).turns.length;
  return waitFor(
    async () => {
      const r = await readProbe(browser, id);
      return r.chunks.length === chunks && r.sessionEnded > 0 && r.turns.length >= turns ? r : null;
    },
    { ms: STREAM_WAIT_MS, interval: 200, what: `the meeting ${script.calendarEventId} to play` },
  );
}

/** The state the coaching events give when they are taken in order. */
function expectedCoaching(script) {
  const turns = [];
  const pending = new Set();
  let hint = null;
  let buffer = '';
  let buyers = [];
  for (const { event, payload: p } of script.coaching) {
    const anchor = p.transcriptAnchorSeq ?? null;
    if (event === 'coaching.pending') {
      if (p.source === 'auto') [buffer, hint] = ['', null];
      pending.add(anchor ?? -1);
    } else if (event === 'coaching.delta') {
      buffer += p.delta;
      hint = buffer;
    } else if (event === 'coaching.turn') {
      if (p.source === 'auto') buffer = '';
      turns.unshift(p.source === 'ask' && p.askId ? `ask-${p.askId}` : `auto-${p.generationId}-${anchor ?? 0}`);
      pending.delete(anchor ?? -1);
    } else if (event === 'coaching.interrupted') {
      if (!p.askId) [buffer, hint] = ['', null];
      if (anchor !== null) pending.delete(anchor);
    } else if (event === 'coaching.buyers') buyers = p.buyers;
  }
  return { turns, pending: [...pending].sort(), hint, buyers };
}

const authOf = (userId) => getJson(`/__test/auth?userId=${encodeURIComponent(userId)}`);

async function signedIn(t) {
  const { app, user } = await signedInApp(t);
  await waitFor(() => app.browser.execute(() => typeof window.__vantiroLiveProbe === 'object'), { what: 'the live probe' });
  return { app, user };
}

test('live streams of a scripted meeting through the relay', async (t) => {
  const { app, user } = await signedIn(t);
  const { browser } = app;

  await t.test('the page receives every event of both streams in order', async () => {
    const script = await scriptedMeeting();
    const id = await startProbe(browser, script.calendarEventId);
    const r = await untilPlayed(browser, id, script);
    await stopProbe(browser, id);

    const chunks = script.transcript.filter((e) => e.event === 'transcript.chunk').map((e) => e.payload);
    assert.deepEqual(r.chunks, chunks);
    const expected = expectedCoaching(script);
    assert.deepEqual(r.turns.map((turn) => turn.id), expected.turns);
    assert.deepEqual(r.pendingAnchorSeqs.sort(), expected.pending);
    assert.equal(r.streamingHint?.hint ?? null, expected.hint);
    assert.deepEqual(r.buyers, expected.buyers);
    const answer = r.turns.find((turn) => turn.source === 'ask');
    assert.equal(answer.hint, 'Say what a pilot costs.\nThen ask who else must agree.', 'multi-line data arrives whole');
    assert.equal(r.sessionEnded, 1);
    assert.equal(r.reconnects, 0);

    assert.deepEqual((await streamsOf(script.calendarEventId, 'transcript')).map((c) => c.lastEventId), ['0']);
    assert.deepEqual((await streamsOf(script.calendarEventId, 'coaching')).map((c) => c.lastEventId), [null]);
    const mine = r.notices.filter((n) => n.url.includes(script.calendarEventId));
    assert.deepEqual(mine.map((n) => n.type).sort(), ['vantiro:sse-open', 'vantiro:sse-open']);
  });

  await t.test('a transcript dropped mid-body reconnects with Last-Event-ID and loses nothing', async () => {
    const script = await scriptedMeeting();
    await service('/__test/stream-fault', { mode: 'drop', stream: 'transcript', calendarEventId: script.calendarEventId, afterEvents: 5 });
    const id = await startProbe(browser, script.calendarEventId);
    const r = await untilPlayed(browser, id, script);
    await stopProbe(browser, id);

    const transcript = await streamsOf(script.calendarEventId, 'transcript');
    assert.deepEqual(transcript.map((c) => [c.fault, c.lastEventId]), [
      ['drop', '0'],
      [null, '5'],
    ]);
    assert.deepEqual(r.chunks.map((c) => c.chunkSeq), script.transcript.filter((e) => e.event === 'transcript.chunk').map((e) => e.payload.chunkSeq));
    const errors = r.notices.filter((n) => n.type === 'vantiro:sse-error' && n.url.includes(script.calendarEventId));
    assert.equal(errors.length, 1, 'the read failure is announced once');
    assert.match(errors[0].url, /\/stream\/transcript$/);
    assert.ok(r.statuses.includes('reconnecting'), `statuses: ${r.statuses}`);
  });

  await t.test('a refused coaching stream renews the token once and goes on', async () => {
    const script = await scriptedMeeting();
    const rotated = async () => (await authOf(user.userId)).deviceTokens.filter((d) => d.status === 'rotated').length;
    const before = await rotated();
    await service('/__test/stream-fault', { mode: '401', stream: 'coaching', calendarEventId: script.calendarEventId });
    const id = await startProbe(browser, script.calendarEventId);
    const r = await untilPlayed(browser, id, script);
    await stopProbe(browser, id);

    assert.equal(await rotated(), before + 1, 'one device-token exchange');
    assert.deepEqual((await streamsOf(script.calendarEventId, 'coaching')).map((c) => c.fault), ['401', null]);
    assert.deepEqual(r.turns.map((turn) => turn.id), expectedCoaching(script).turns);
    assert.equal(r.reconnects, 1, 'opened on the second attempt: one reconnect');
    const errors = r.notices.filter((n) => n.type === 'vantiro:sse-error' && n.url.includes(script.calendarEventId));
    assert.deepEqual(errors.map((n) => n.error), ['SSE_UNAUTHORIZED']);
  });
});
