import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startService } from '../server.mjs';
import { DEMO_USER } from '../state.mjs';
import { SKIP_REASONS, UNREACHABLE_ADDRESS } from '../routes/review.mjs';

const ACME = 'org_acme_7c1d';
let svc;
let auth;
before(async () => {
  svc = await startService({ port: 0 });
  auth = { Authorization: `Bearer ${svc.state.issueAccessToken(DEMO_USER.userId)}` };
});
after(() => svc.close());

const get = (path, headers = auth) => fetch(`${svc.origin}${path}`, { headers });
const json = async (path) => (await get(path)).json();
const post = (path, body, headers = auth) =>
  fetch(`${svc.origin}${path}`, { method: 'POST', headers: { 'Content-Type': 'application/json', ...headers }, body: JSON.stringify(body) });
const review = (id) => json(`/live-session/${encodeURIComponent(id)}/session-review?organizationId=${ACME}`);

test('a review still being produced completes over its polls; a failed one names its reason', async () => {
  await post('/__test/review', { calendarEventId: 'evt-qbr', pollsToComplete: 3 });
  const first = await review('evt-qbr');
  assert.deepEqual(first.analysis, {});
  assert.equal(first.summary.status, 'pending');
  const second = await review('evt-qbr');
  assert.equal(second.analysis.status, 'completed');
  assert.equal(second.summary.status, 'pending');
  const third = await review('evt-qbr');
  assert.equal(third.summary.status, 'completed');
  assert.ok(third.summary.chapters.length > 0);
  for (const reason of SKIP_REASONS) {
    const r = await review(`evt-review-${reason}`);
    assert.equal(r.review.reason, reason);
    assert.equal(r.analysis.reason, reason);
  }
  assert.equal((await get(`/live-session/evt-ended/session-review?organizationId=${ACME}`, {})).status, 401);
});

test('the recording moves from processing to playable and is served with byte ranges', async () => {
  await post('/__test/review', { calendarEventId: 'evt-qbr', recording: { processingPolls: 1 } });
  const path = `/live-session/evt-qbr/recording?organizationId=${ACME}`;
  assert.equal((await json(path)).verdict, 'processing');
  const playable = await json(path);
  assert.equal(playable.verdict, 'playable');
  assert.equal(playable.durationSeconds, 300);
  const { url } = await json(`/live-session/evt-qbr/recording/stream-url?organizationId=${ACME}`);
  const whole = await fetch(url, { method: 'GET', headers: { Range: 'bytes=0-' } });
  assert.equal(whole.status, 206);
  const size = Number(whole.headers.get('content-range').split('/')[1]);
  await whole.body.cancel();
  const part = await fetch(url, { headers: { Range: 'bytes=4-11' } });
  assert.equal(part.status, 206);
  assert.equal(part.headers.get('content-range'), `bytes 4-11/${size}`);
  const bytes = Buffer.from(await part.arrayBuffer());
  assert.equal(bytes.length, 8);
  assert.equal(bytes.subarray(0, 4).toString('latin1'), 'ftyp');
  assert.equal((await fetch(url, { headers: { Range: `bytes=${size}-` } })).status, 416);
  const download = await json(`/live-session/evt-qbr/recording/download-url?organizationId=${ACME}`);
  assert.match(download.url, /download=1$/);
});

test('sharing answers the unreachable address as failed', async () => {
  const options = await json(`/live-session/evt-ended/summary/share-options?organizationId=${ACME}`);
  assert.ok(options.sections.some((s) => s.key === 'overview'));
  const res = await post('/live-session/evt-ended/summary/share', {
    organizationId: ACME,
    sectionKeys: ['overview'],
    teammateUserIds: ['u_sam'],
    externalEmails: ['priya@globex.example', UNREACHABLE_ADDRESS],
  });
  assert.deepEqual(await res.json(), { sent: 2, failed: [UNREACHABLE_ADDRESS] });
  assert.equal((await json('/__test/shares')).shares.at(-1).body.note, undefined);
});
