// A meeting's coaching and transcript streams and its coaching history, played from a
// generated meeting script; test switches for stream faults.
import { HttpError, badRequest, readJson, sendJson, unauthorized } from '../router.mjs';
import { eventText, generateMeeting, historyItemOf } from '../scripts/meeting.mjs';

const FAULT_MODES = new Set(['401', '503', 'drop', 'stall']);
const KINDS = new Set(['coaching', 'transcript']);

function positive(value, fallback) {
  return typeof value === 'number' && Number.isFinite(value) && value > 0 ? value : fallback;
}

export function createLiveState() {
  return {
    /** calendarEventId -> { options, script } */
    meetings: new Map(),
    /** calendarEventId -> Map(turn id -> history item), the turns sent on a coaching stream so far */
    sentTurns: new Map(),
    /** { mode, stream, calendarEventId, afterEvents, times } */
    faults: [],
    /** one entry per stream request: { kind, calendarEventId, lastEventId, fault, sent, at } */
    connections: [],
    open: new Set(),
  };
}

const DEFAULTS = { chunks: 40, speed: 1, seed: 1, heartbeatMs: 1000 };

function meetingOf(live, calendarEventId) {
  let m = live.meetings.get(calendarEventId);
  if (!m) {
    m = configure(live, calendarEventId, {});
  }
  return m;
}

function configure(live, calendarEventId, body) {
  const options = {
    chunks: Number.isInteger(body.chunks) && body.chunks >= 0 ? body.chunks : DEFAULTS.chunks,
    speed: positive(body.speed, DEFAULTS.speed),
    seed: Number.isInteger(body.seed) ? body.seed : DEFAULTS.seed,
    heartbeatMs: positive(body.heartbeatMs, DEFAULTS.heartbeatMs),
  };
  const m = { options, script: generateMeeting({ calendarEventId, chunks: options.chunks, seed: options.seed }) };
  live.meetings.set(calendarEventId, m);
  live.sentTurns.delete(calendarEventId);
  return m;
}

function takeFault(live, kind, calendarEventId) {
  const i = live.faults.findIndex(
    (f) => (f.stream === 'any' || f.stream === kind) && (!f.calendarEventId || f.calendarEventId === calendarEventId),
  );
  if (i < 0) return null;
  const f = live.faults[i];
  if (--f.times <= 0) live.faults.splice(i, 1);
  return f;
}

/** Checks the bearer token and the organisation; answers the user. */
function authorise(state, req, url) {
  const user = state.userOf(req);
  const organizationId = url.searchParams.get('organizationId');
  if (!organizationId) throw badRequest('organizationId is required');
  if (!state.workspaceOf(user, organizationId)) throw new HttpError(403, 'not a member of this organization');
  return user;
}

function stream(state, live, kind, req, res, { url, params }) {
  const { calendarEventId } = params;
  const lastEventId = req.headers['last-event-id'] ?? null;
  const fault = takeFault(live, kind, calendarEventId);
  const record = { kind, calendarEventId, lastEventId, fault: fault?.mode ?? null, sent: 0, at: Date.now() };
  live.connections.push(record);
  if (fault?.mode === '401') throw unauthorized('invalid_access_token');
  authorise(state, req, url);
  if (fault?.mode === '503') throw new HttpError(503, 'stream unavailable');

  const { options, script } = meetingOf(live, calendarEventId);
  let events = kind === 'coaching' ? script.coaching : script.transcript;
  if (kind === 'transcript' && lastEventId !== null) {
    // Resume after the last chunk the client has; a value that is no number starts over.
    const last = Number(lastEventId);
    if (Number.isFinite(last)) events = events.filter((e) => e.event !== 'transcript.chunk' || e.payload.chunkSeq > last);
  }

  res.writeHead(200, { 'Content-Type': 'text/event-stream; charset=utf-8', 'Cache-Control': 'no-cache', Connection: 'keep-alive' });
  res.write(`: ${kind} stream of ${calendarEventId}\nretry: 3000\n\n`);
  live.open.add(res);

  const timers = new Set();
  const later = (ms, fn) => {
    const t = setTimeout(() => {
      timers.delete(t);
      fn();
    }, ms);
    timers.add(t);
  };
  // A stalled stream sends nothing more, not even heartbeats.
  const heartbeat = fault?.mode === 'stall' ? null : setInterval(() => res.write(': heartbeat\n\n'), options.heartbeatMs);
  const stop = () => {
    if (heartbeat) clearInterval(heartbeat);
    for (const t of timers) clearTimeout(t);
    timers.clear();
    live.open.delete(res);
  };
  req.on('close', stop);
  res.on('close', stop);
  if (fault?.mode === 'stall') return;
  const dropAfter = fault?.mode === 'drop' ? fault.afterEvents : Infinity;

  const turns = live.sentTurns.get(calendarEventId) ?? new Map();
  live.sentTurns.set(calendarEventId, turns);
  const origin = events.length > 0 ? events[0].atMs : 0;
  const started = Date.now();
  let next = 0;
  const pump = () => {
    const elapsed = (Date.now() - started) * options.speed;
    while (next < events.length && events[next].atMs - origin <= elapsed) {
      const ev = events[next++];
      if (record.sent === dropAfter) {
        // Half an event, then the connection goes away.
        stop();
        res.write(eventText(ev).slice(0, 12), () => res.socket?.destroy());
        return;
      }
      res.write(eventText(ev));
      record.sent += 1;
      if (ev.event === 'coaching.turn') {
        const item = historyItemOf(ev.payload);
        turns.set(item.id ?? `ask-${item.askId}`, item);
      }
    }
    if (next < events.length) later(Math.max(0, (events[next].atMs - origin - elapsed) / options.speed), pump);
  };
  pump();
}

export function register(router, state) {
  const live = (state.live = createLiveState());

  for (const kind of KINDS) {
    router.get(`/live-session/:calendarEventId/stream/${kind}`, (req, res, ctx) => stream(state, live, kind, req, res, ctx));
  }

  router.get('/live-session/:calendarEventId/coaching/history', (req, res, { url, params }) => {
    authorise(state, req, url);
    const turns = live.sentTurns.get(params.calendarEventId);
    sendJson(res, 200, { items: turns ? [...turns.values()] : [] });
  });

  // Test controls.
  // { calendarEventId, chunks?, speed?, seed?, heartbeatMs? }: a new script for the meeting.
  router.post('/__test/meeting-script', async (req, res) => {
    const body = await readJson(req);
    if (typeof body?.calendarEventId !== 'string' || !body.calendarEventId) throw badRequest('calendarEventId is required');
    const m = configure(live, body.calendarEventId, body);
    sendJson(res, 200, { options: m.options, transcript: m.script.transcript.length, coaching: m.script.coaching.length, endMs: m.script.endMs });
  });

  // The script of a meeting, as the streams send it.
  router.get('/__test/meeting-script/:calendarEventId', (req, res, { params }) => {
    const { options, script } = meetingOf(live, params.calendarEventId);
    sendJson(res, 200, { options, ...script });
  });

  // { mode: "401" | "503" | "drop" | "stall", stream?: "coaching" | "transcript" | "any",
  //   calendarEventId?, afterEvents? (drop: events sent before the cut, default 3), times? (default 1) }
  router.post('/__test/stream-fault', async (req, res) => {
    const body = await readJson(req);
    if (!FAULT_MODES.has(body?.mode)) throw badRequest('mode must be one of 401, 503, drop, stall');
    const streamKind = body.stream ?? 'any';
    if (streamKind !== 'any' && !KINDS.has(streamKind)) throw badRequest('stream must be coaching, transcript or any');
    live.faults.push({
      mode: body.mode,
      stream: streamKind,
      calendarEventId: typeof body.calendarEventId === 'string' ? body.calendarEventId : null,
      afterEvents: Number.isInteger(body.afterEvents) && body.afterEvents >= 0 ? body.afterEvents : 3,
      times: Number.isInteger(body.times) && body.times > 0 ? body.times : 1,
    });
    sendJson(res, 200, { queued: live.faults.length });
  });

  // Every stream request so far (of one meeting with ?calendarEventId=), and how many streams are open now.
  router.get('/__test/streams', (req, res, { url }) => {
    const only = url.searchParams.get('calendarEventId');
    const connections = only ? live.connections.filter((c) => c.calendarEventId === only) : live.connections;
    sendJson(res, 200, { connections, open: live.open.size });
  });

  // Forgets faults, connections and sent turns; ends every open stream.
  router.post('/__test/streams/reset', (req, res) => {
    live.faults.length = 0;
    live.connections.length = 0;
    live.sentTurns.clear();
    for (const r of [...live.open]) r.destroy();
    sendJson(res, 200, { ok: true });
  });
}
