import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startService } from '../server.mjs';
import { DEMO_USER } from '../state.mjs';
import { LIVE_MEETING_ID, seedMeetings } from '../routes/meetings.mjs';

const ACME = 'org_acme_7c1d';
const NORTHWIND = 'org_northwind_92ab';
let svc;
let auth;
before(async () => {
  svc = await startService({ port: 0 });
  auth = { Authorization: `Bearer ${svc.state.issueAccessToken(DEMO_USER.userId)}` };
});
after(() => svc.close());

const get = (path, headers = auth) => fetch(`${svc.origin}${path}`, { headers });
const post = (path, body, headers = auth) =>
  fetch(`${svc.origin}${path}`, { method: 'POST', headers: { 'Content-Type': 'application/json', ...headers }, body: JSON.stringify(body) });

test('history of each workspace: every bot status in the first, odd rows in the second', async () => {
  const acme = await (await get(`/live-session/history?organizationId=${ACME}`)).json();
  const statuses = new Set(acme.sessions.map((s) => s.botStatus));
  for (const s of ['not_admitted', 'failed', 'recording', 'joined', 'waiting_room', 'scheduled', 'missed', 'ended', 'cancelled']) {
    assert.ok(statuses.has(s), s);
  }
  const north = await (await get(`/live-session/history?organizationId=${NORTHWIND}`)).json();
  assert.ok(north.sessions.some((s) => s.botStatus === 'paused_by_host' && s.title === undefined));
  assert.notDeepEqual(
    acme.sessions.map((s) => s.botId),
    north.sessions.map((s) => s.botId),
  );
});

test('the upcoming meeting of today is later today at any hour', () => {
  for (const [hour, minute] of [[9, 0], [20, 59], [21, 30], [23, 55]]) {
    const now = new Date(2026, 11, 16, hour, minute).getTime();
    const later = new Date(seedMeetings(now)[ACME].sessions.find((m) => m.botId === 'bot-later').startAt);
    assert.ok(later.getTime() > now && later.getDate() === 16, `${hour}:${minute} gives ${later}`);
  }
});

test('the active meeting, its context, and the credits per workspace', async () => {
  const active = await (await get(`/live-session/active?organizationId=${ACME}`)).json();
  assert.equal(active.active.calendarEventId, LIVE_MEETING_ID);
  assert.equal(active.active.botStatus, 'recording');
  assert.deepEqual(await (await get(`/live-session/active?organizationId=${NORTHWIND}`)).json(), { active: null });

  const ctx = await (await get(`/live-session/${LIVE_MEETING_ID}/session-context?organizationId=${ACME}`)).json();
  assert.equal(ctx.repSpeakerId, 'spk_rep');
  assert.equal(ctx.callType, null);
  const derived = await (await get(`/live-session/evt-ended/session-context?organizationId=${ACME}`)).json();
  assert.equal(derived.botStatus, 'ended');
  assert.ok(derived.endedAt);
  assert.equal((await get(`/live-session/nope/session-context?organizationId=${ACME}`)).status, 404);

  assert.equal((await (await get(`/live-session/credits?organizationId=${ACME}`)).json()).eligible, true);
  const blocked = await (await get(`/live-session/credits?organizationId=${NORTHWIND}`)).json();
  assert.deepEqual(blocked, { eligible: false, reasons: ['no_team_config', 'no_calendar_connection'], isOrgAdmin: true });
});

test('refuses requests without a token, without an organisation or for a foreign one', async () => {
  assert.equal((await get(`/live-session/history?organizationId=${ACME}`, {})).status, 401);
  assert.equal((await get('/live-session/history')).status, 400);
  assert.equal((await get('/live-session/history?organizationId=org_other')).status, 403);
});

test('deletes finished meetings only and counts the rest as skipped', async () => {
  const r = await (await post('/live-session/history/delete', { organizationId: ACME, botIds: ['bot-ended', 'bot-qbr', 'bot-live', 'missing'] })).json();
  assert.deepEqual(r, { deleted: 2, skipped: 2 });
  const after = await (await get(`/live-session/history?organizationId=${ACME}`)).json();
  assert.ok(!after.sessions.some((s) => s.botId === 'bot-ended'));
  assert.ok(after.sessions.some((s) => s.botId === 'bot-live'));
  await post('/__test/meetings/reset', {});
  const reset = await (await get(`/live-session/history?organizationId=${ACME}`)).json();
  assert.ok(reset.sessions.some((s) => s.botId === 'bot-ended'));
});

test('answers a question with an id and a hint', async () => {
  const a = await (await post(`/live-session/${LIVE_MEETING_ID}/coaching/ask`, { message: 'What next?', organizationId: ACME })).json();
  assert.match(a.askId, /^q\d+$/);
  assert.ok(a.hint.length > 0);
  assert.equal((await post(`/live-session/${LIVE_MEETING_ID}/coaching/ask`, { message: '  ', organizationId: ACME })).status, 400);
});
