// First-party usage events.
import { badRequest, readJson, sendJson } from '../router.mjs';

const TYPES = new Set(['track', 'identify', 'page']);

export function register(router, state) {
  router.post('/analytics/track', async (req, res) => {
    state.userOf(req);
    const body = await readJson(req);
    if (!TYPES.has(body?.type)) throw badRequest('type must be track, identify or page');
    state.analytics.push(body);
    sendJson(res, 200, { ok: true });
  });

  router.get('/__test/analytics', (req, res) => sendJson(res, 200, { events: state.analytics }));
}
