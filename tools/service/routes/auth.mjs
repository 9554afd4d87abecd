// Sign-in: the web app's desktop page, the device-token exchange and the signed-in user.
import { badRequest, readJson, sendJson, sendText } from '../router.mjs';
import { DEMO_USER } from '../state.mjs';

export function register(router, state) {
  // The web app's page for the desktop sign-in. The stand-in signs the demo user (or, for
  // tests, the user named by `as`) in at once and sends the browser to the application's
  // loopback listener.
  router.get('/auth/desktop', (req, res, { url }) => {
    const port = Number(url.searchParams.get('port'));
    if (!Number.isInteger(port) || port < 1 || port > 65535) throw badRequest('port must be a number from 1 to 65535');
    const userId = url.searchParams.get('as') || DEMO_USER.userId;
    if (!state.users.has(userId)) throw badRequest(`no user ${userId}`);
    const deviceToken = state.issueDeviceToken(userId);
    const target = new URL(`http://127.0.0.1:${port}/callback`);
    target.searchParams.set('device_token', deviceToken);
    target.searchParams.set('user_id', userId);
    res.writeHead(302, { Location: target.href, 'Content-Length': 0 });
    res.end();
  });

  // Scripted answers of the exchange for one user: { userId, status, body, times? }.
  const exchangeFaults = new Map();

  router.post('/auth/device/token', async (req, res) => {
    const body = await readJson(req);
    if (typeof body?.userId !== 'string' || typeof body?.deviceToken !== 'string') throw badRequest('userId and deviceToken are required');
    const fault = exchangeFaults.get(body.userId)?.shift();
    if (fault) return sendText(res, fault.status, fault.body, fault.contentType);
    sendJson(res, 200, state.exchange(body.userId, body.deviceToken));
  });

  router.post('/__test/exchange-fault', async (req, res) => {
    const f = await readJson(req);
    if (typeof f?.userId !== 'string' || !Number.isInteger(f?.status)) throw badRequest('userId and status are required');
    const text = typeof f.body === 'string' ? f.body : JSON.stringify(f.body ?? {});
    const contentType = typeof f.body === 'string' ? 'text/html; charset=utf-8' : 'application/json';
    const queue = exchangeFaults.get(f.userId) ?? [];
    for (let i = 0; i < (Number.isInteger(f.times) && f.times > 0 ? f.times : 1); i++) queue.push({ status: f.status, body: text, contentType });
    exchangeFaults.set(f.userId, queue);
    sendJson(res, 200, { queued: queue.length });
  });

  router.get('/auth/me', (req, res) => {
    const user = state.userOf(req);
    sendJson(res, 200, { isLoggedIn: true, user });
  });

  // Test controls.
  router.post('/__test/revoke', async (req, res) => {
    const body = await readJson(req);
    const userId = typeof body?.userId === 'string' ? body.userId : DEMO_USER.userId;
    sendJson(res, 200, { revoked: state.revokeDeviceTokens(userId) });
  });

  // Ends the access tokens of one user ({userId}) or of everyone ({}).
  router.post('/__test/expire-access-tokens', async (req, res) => {
    const body = await readJson(req);
    let n = 0;
    for (const [token, e] of state.accessTokens) {
      if (typeof body?.userId === 'string' && e.userId !== body.userId) continue;
      state.accessTokens.delete(token);
      n += 1;
    }
    sendJson(res, 200, { expired: n });
  });

  router.post('/__test/users', async (req, res) => {
    const body = await readJson(req);
    sendJson(res, 200, state.addUser(body ?? {}));
  });

  // The sign-in state, of one user with ?userId=.
  router.get('/__test/auth', (req, res, { url }) => {
    const userId = url.searchParams.get('userId');
    const mine = (e) => !userId || e.userId === userId;
    const deviceTokens = [...state.deviceTokens.entries()].filter(([, e]) => mine(e)).map(([token, e]) => ({ token, ...e }));
    const accessTokens = [...state.accessTokens.entries()].filter(([, e]) => mine(e)).map(([token, e]) => ({ token, ...e }));
    sendJson(res, 200, { exchanges: state.exchanges, deviceTokens, accessTokens });
  });
}
