// The notification stream of a signed-in user (GET /notifications/stream) and its test controls:
// push an event, send raw text (unknown types, malformed payloads, CR LF blocks), drop the open
// streams, and answer the next requests with 401.
import { createHash, randomUUID } from 'node:crypto';
import { badRequest, readJson, sendJson, unauthorized } from '../router.mjs';

const HEARTBEAT_MS = 15_000;

export function createNotificationState() {
  return {
    /** open streams: { res, userId } */
    open: new Set(),
    /** every stream request: { userId, token (a digest of the bearer header), status, at } */
    connections: [],
    /** requests still to be answered with 401: of any user, and per user id */
    unauthorized: 0,
    unauthorizedOf: new Map(),
  };
}

/** The event block of one notification. */
export function notificationBlock(event) {
  return `data: ${JSON.stringify(event)}\n\n`;
}

function targets(notes, userId) {
  return [...notes.open].filter((s) => !userId || s.userId === userId);
}

export function register(router, state) {
  const notes = (state.notifications = createNotificationState());

  router.get('/notifications/stream', (req, res) => {
    const authorization = req.headers.authorization ?? '';
    // Which token a request carried, without keeping the token.
    const token = authorization ? createHash('sha256').update(authorization).digest('hex').slice(0, 12) : null;
    const record = { userId: null, token, status: 200, at: Date.now() };
    notes.connections.push(record);
    let user = null;
    try {
      user = state.userOf(req);
    } catch {
      // answered below
    }
    record.userId = user?.userId ?? null;
    const refuseOwn = user ? (notes.unauthorizedOf.get(user.userId) ?? 0) : 0;
    if (!user || refuseOwn > 0 || notes.unauthorized > 0) {
      if (refuseOwn > 0) notes.unauthorizedOf.set(user.userId, refuseOwn - 1);
      else if (user) notes.unauthorized -= 1;
      record.status = 401;
      throw unauthorized('invalid_access_token');
    }
    res.writeHead(200, { 'Content-Type': 'text/event-stream; charset=utf-8', 'Cache-Control': 'no-cache', Connection: 'keep-alive' });
    res.write(`: notifications of ${user.userId}\n\n`);
    const entry = { res, userId: user.userId };
    notes.open.add(entry);
    const heartbeat = setInterval(() => res.write(': heartbeat\n\n'), HEARTBEAT_MS);
    const stop = () => {
      clearInterval(heartbeat);
      notes.open.delete(entry);
    };
    req.on('close', stop);
    res.on('close', stop);
  });

  // { userId?, notificationId?, type, calendarEventId, title }: one event to the user's open
  // streams (every open stream without userId). Answers the event and how many streams got it.
  router.post('/__test/notifications/push', async (req, res) => {
    const body = (await readJson(req)) ?? {};
    for (const key of ['type', 'calendarEventId', 'title']) {
      if (typeof body[key] !== 'string') throw badRequest(`${key} must be a string`);
    }
    const event = {
      notificationId: typeof body.notificationId === 'string' ? body.notificationId : `ntf-${randomUUID()}`,
      type: body.type,
      calendarEventId: body.calendarEventId,
      title: body.title,
    };
    const to = targets(notes, body.userId);
    for (const s of to) s.res.write(notificationBlock(event));
    sendJson(res, 200, { event, streams: to.length });
  });

  // { userId?, text }: text written as it is (a malformed payload, an unknown type, CR LF lines).
  router.post('/__test/notifications/raw', async (req, res) => {
    const body = (await readJson(req)) ?? {};
    if (typeof body.text !== 'string') throw badRequest('text must be a string');
    const to = targets(notes, body.userId);
    for (const s of to) s.res.write(body.text);
    sendJson(res, 200, { streams: to.length });
  });

  // { userId? }: the open streams end abruptly.
  router.post('/__test/notifications/drop', async (req, res) => {
    const body = (await readJson(req)) ?? {};
    const to = targets(notes, body.userId);
    for (const s of to) s.res.socket?.destroy();
    sendJson(res, 200, { streams: to.length });
  });

  // { userId?, times? }: the next stream requests (default 1) of that user (of any user without
  // userId) are answered with 401.
  router.post('/__test/notifications/unauthorized', async (req, res) => {
    const body = (await readJson(req)) ?? {};
    const times = Number.isInteger(body.times) && body.times > 0 ? body.times : 1;
    if (typeof body.userId === 'string') {
      const pending = (notes.unauthorizedOf.get(body.userId) ?? 0) + times;
      notes.unauthorizedOf.set(body.userId, pending);
      sendJson(res, 200, { pending });
    } else {
      notes.unauthorized += times;
      sendJson(res, 200, { pending: notes.unauthorized });
    }
  });

  // Every stream request so far (of one user with ?userId=), and the streams open now.
  router.get('/__test/notifications/streams', (req, res, { url }) => {
    const only = url.searchParams.get('userId');
    const connections = only ? notes.connections.filter((c) => c.userId === only) : notes.connections;
    const open = targets(notes, only).length;
    sendJson(res, 200, { connections, open });
  });
}
