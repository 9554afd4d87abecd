// Test control: scripted answers for the next requests of a path (a 500, a body that is not JSON...).
import { badRequest, readJson, sendJson } from '../router.mjs';

export function register(router, state) {
  // { path, method?, status, body?, contentType?, times? }
  router.post('/__test/fault', async (req, res) => {
    const f = await readJson(req);
    if (typeof f?.path !== 'string' || !Number.isInteger(f?.status)) throw badRequest('path and status are required');
    state.faults.push({
      path: f.path,
      method: typeof f.method === 'string' ? f.method.toUpperCase() : null,
      status: f.status,
      body: typeof f.body === 'string' ? f.body : JSON.stringify(f.body ?? {}),
      contentType: f.contentType ?? (typeof f.body === 'string' ? 'text/plain; charset=utf-8' : 'application/json'),
      times: Number.isInteger(f.times) && f.times > 0 ? f.times : 1,
    });
    sendJson(res, 200, { queued: state.faults.length });
  });

  router.post('/__test/faults/clear', (req, res) => {
    state.faults.length = 0;
    sendJson(res, 200, { ok: true });
  });
}

/** Answers the request from a queued fault; true when it did. */
export function answerFault(state, req, res, pathname) {
  const i = state.faults.findIndex((f) => f.path === pathname && (!f.method || f.method === req.method));
  if (i < 0) return false;
  const f = state.faults[i];
  if (--f.times <= 0) state.faults.splice(i, 1);
  res.writeHead(f.status, { 'Content-Type': f.contentType, 'Content-Length': Buffer.byteLength(f.body) });
  res.end(f.body);
  return true;
}
