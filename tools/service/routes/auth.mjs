// Sign-in: the web app's desktop page, the device-token exchange and the signed-in user.
import { badRequest, readJson, sendJson } from '../router.mjs';
import { DEMO_USER } from '../state.mjs';

export function register(router, state) {
  // The web app's page for the desktop sign-in. The stand-in signs the demo user in at once
  // and sends the browser to the application's loopback listener.
  router.get('/auth/desktop', (req, res, { url }) => {
    const port = Number(url.searchParams.get('port'));
    if (!Number.isInteger(port) || port < 1 || port > 65535) throw badRequest('port must be a number from 1 to 65535');
    const deviceToken = state.issueDeviceToken(DEMO_USER.userId);
    const target = new URL(`http://127.0.0.1:${port}/callback`);
    target.searchParams.set('device_token', deviceToken);
    target.searchParams.set('user_id', DEMO_USER.userId);
    res.writeHead(302, { Location: target.href, 'Content-Length': 0 });
    res.end();
  });

  router.post('/auth/device/token', async (req, res) => {
    const body = await readJson(req);
    if (typeof body?.userId !== 'string' || typeof body?.deviceToken !== 'string') throw badRequest('userId and deviceToken are required');
    sendJson(res, 200, state.exchange(body.userId, body.deviceToken));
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

  router.post('/__test/expire-access-tokens', (req, res) => {
    const n = state.accessTokens.size;
    state.accessTokens.clear();
    sendJson(res, 200, { expired: n });
  });

  router.get('/__test/auth', (req, res) => {
    const deviceTokens = [...state.deviceTokens.entries()].map(([token, e]) => ({ token, ...e }));
    sendJson(res, 200, { exchanges: state.exchanges, deviceTokens, accessTokens: state.accessTokens.size });
  });
}
