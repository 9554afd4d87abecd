import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startService } from '../server.mjs';
import { DEMO_USER } from '../state.mjs';

let svc;
before(async () => {
  svc = await startService({ port: 0 });
});
after(() => svc.close());

const call = (path, init = {}) => fetch(`${svc.origin}${path}`, { redirect: 'manual', ...init });
const post = (path, body, headers = {}) =>
  call(path, { method: 'POST', headers: { 'Content-Type': 'application/json', ...headers }, body: JSON.stringify(body) });

async function signIn() {
  const res = await call('/auth/desktop?port=52731');
  assert.equal(res.status, 302);
  const loc = new URL(res.headers.get('location'));
  assert.equal(loc.origin, 'http://127.0.0.1:52731');
  assert.equal(loc.pathname, '/callback');
  return { userId: loc.searchParams.get('user_id'), deviceToken: loc.searchParams.get('device_token') };
}

test('desktop page redirects to the loopback callback with a device token and the user id', async () => {
  const { userId, deviceToken } = await signIn();
  assert.equal(userId, DEMO_USER.userId);
  assert.match(deviceToken, /^dvt_/);
  for (const port of ['', '0', '65536', 'abc', '80.5']) {
    assert.equal((await call(`/auth/desktop?port=${port}`)).status, 400, `port ${port}`);
  }
});

test('every exchange rotates the device token; a spent or revoked one is refused', async () => {
  const first = await signIn();
  const a = await post('/auth/device/token', first);
  assert.equal(a.status, 200);
  const one = await a.json();
  assert.ok(one.accessToken && one.deviceToken && one.deviceToken !== first.deviceToken);
  const exp = JSON.parse(Buffer.from(one.accessToken.split('.')[1], 'base64url')).exp;
  assert.ok(exp * 1000 > Date.now());

  const reused = await post('/auth/device/token', first);
  assert.equal(reused.status, 401);
  assert.deepEqual(await reused.json(), { message: 'device_token_rotated' });

  const b = await post('/auth/device/token', { userId: first.userId, deviceToken: one.deviceToken });
  const two = await b.json();
  assert.equal(b.status, 200);

  assert.ok((await (await post('/__test/revoke', {})).json()).revoked >= 1);
  const revoked = await post('/auth/device/token', { userId: first.userId, deviceToken: two.deviceToken });
  assert.equal(revoked.status, 401);
  assert.deepEqual(await revoked.json(), { message: 'device_token_revoked' });

  const foreign = await post('/auth/device/token', { userId: 'someone-else', deviceToken: two.deviceToken });
  assert.equal((await foreign.json()).message, 'device_token_invalid');
  const bad = await call('/auth/device/token', { method: 'POST', body: 'not json' });
  assert.equal(bad.status, 400);
});

test('a test user of its own signs in with `as` and is revoked alone', async () => {
  const user = await (await post('/__test/users', { accessTtlSeconds: 60 })).json();
  assert.match(user.userId, /^usr_test_/);
  const res = await call(`/auth/desktop?port=4000&as=${user.userId}`);
  const loc = new URL(res.headers.get('location'));
  assert.equal(loc.searchParams.get('user_id'), user.userId);
  const { accessToken } = await (await post('/auth/device/token', { userId: user.userId, deviceToken: loc.searchParams.get('device_token') })).json();
  const exp = JSON.parse(Buffer.from(accessToken.split('.')[1], 'base64url')).exp;
  assert.ok(Math.abs(exp - (Date.now() / 1000 + 60)) < 5);
  const demo = await signIn();
  assert.equal((await (await post('/__test/revoke', { userId: user.userId })).json()).revoked, 1);
  const { deviceTokens } = await (await call(`/__test/auth?userId=${user.userId}`)).json();
  assert.deepEqual(deviceTokens.map((d) => d.status), ['rotated', 'revoked']);
  assert.equal((await post('/auth/device/token', demo)).status, 200);
  assert.equal((await call('/auth/desktop?port=4000&as=usr_nobody')).status, 400);

  // An exchange fault of this user leaves the others' exchanges alone.
  const other = await (await post('/__test/users', {})).json();
  const theirs = new URL((await call(`/auth/desktop?port=4000&as=${other.userId}`)).headers.get('location')).searchParams.get('device_token');
  await post('/__test/exchange-fault', { userId: user.userId, status: 500, body: '<html>down</html>' });
  assert.equal((await post('/auth/device/token', { userId: other.userId, deviceToken: theirs })).status, 200);
  const faulted = await post('/auth/device/token', { userId: user.userId, deviceToken: 'whatever' });
  assert.equal(faulted.status, 500);
  assert.equal(await faulted.text(), '<html>down</html>');
  assert.equal((await post('/auth/device/token', { userId: user.userId, deviceToken: 'whatever' })).status, 401);
});

test('user, workspaces, usage and usage events need a valid bearer token', async () => {
  const { accessToken } = await (await post('/auth/device/token', await signIn())).json();
  const auth = { Authorization: `Bearer ${accessToken}` };

  const me = await (await call('/auth/me', { headers: auth })).json();
  assert.deepEqual(me, { isLoggedIn: true, user: DEMO_USER });

  const ws = await (await call('/workspaces', { headers: auth })).json();
  assert.equal(ws.workspaces.length, 2);
  assert.deepEqual(Object.keys(ws.workspaces[0]), ['membership', 'organization']);
  assert.equal(ws.currentWorkspaceId, ws.workspaces[0].membership.organization_id);

  const usage = await call(`/usage?organizationId=${ws.currentWorkspaceId}`, { headers: auth });
  assert.equal((await usage.json()).liveSession.minutesAllocated, 600);
  assert.equal((await call('/usage?organizationId=org_other', { headers: auth })).status, 403);

  const track = await post('/analytics/track', { type: 'track', eventName: 'desktop_app_opened', context: { source: 'desktop' } }, auth);
  assert.equal(track.status, 200);
  const { events } = await (await call('/__test/analytics')).json();
  assert.equal(events.at(-1).eventName, 'desktop_app_opened');

  for (const path of ['/auth/me', '/workspaces']) {
    for (const h of [{}, { Authorization: 'Bearer ' }, { Authorization: 'Bearer forged.token.here' }]) {
      assert.equal((await call(path, { headers: h })).status, 401, `${path} ${JSON.stringify(h)}`);
    }
  }
  assert.equal((await post('/analytics/track', { type: 'track' }, { Authorization: 'Bearer ' })).status, 401);

  await post('/__test/expire-access-tokens', {});
  assert.equal((await call('/auth/me', { headers: auth })).status, 401);
});

test('CORS allows the application pages only, preflight included', async () => {
  const pre = await call('/auth/me', {
    method: 'OPTIONS',
    headers: { Origin: 'vtr://app', 'Access-Control-Request-Method': 'GET', 'Access-Control-Request-Headers': 'authorization,content-type,x-vantiro-source' },
  });
  assert.equal(pre.status, 204);
  assert.equal(pre.headers.get('access-control-allow-origin'), 'vtr://app');
  assert.match(pre.headers.get('access-control-allow-headers'), /Authorization, Content-Type, X-Vantiro-Source/);

  const dev = await call('/auth/me', { headers: { Origin: 'http://localhost:1420' } });
  assert.equal(dev.headers.get('access-control-allow-origin'), 'http://localhost:1420');
  const other = await call('/auth/me', { headers: { Origin: 'https://evil.example' } });
  assert.equal(other.headers.get('access-control-allow-origin'), null);
});

test('scripted faults answer the next requests of a path, then the route answers again', async () => {
  await post('/__test/fault', { path: '/auth/device/token', status: 500, body: '<html>oops</html>', times: 2 });
  for (let i = 0; i < 2; i++) {
    const r = await post('/auth/device/token', {});
    assert.equal(r.status, 500);
    assert.equal(await r.text(), '<html>oops</html>');
  }
  assert.equal((await post('/auth/device/token', {})).status, 400);
  assert.equal((await call('/nowhere')).status, 404);
  assert.equal((await call('/auth/me', { method: 'DELETE' })).status, 405);
});
