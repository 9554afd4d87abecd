// The signed-in application in the real webview against the service stand-in: the meetings
// page, a running meeting's live page, asking the coach, workspaces, theme and language.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { BINARY, endProcesses, privateEnv, waitFor, within } from '../lib/app.mjs';
import { post, resizeWindow, signedInApp, tableRows, text, waitForPath } from './screens/support.mjs';
import { userMenuItem } from './support/signin.mjs';

const LIVE_ID = 'evt-live-1';
const UI_WAIT_MS = 20_000;
const STREAM_WAIT_MS = 40_000;

/** Two frames and a moment, so that a screenshot shows the page painted. */
const settle = (browser) => browser.executeAsync((done) => requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(done, 300))));
const count = (browser, selector) => browser.execute((s) => document.querySelectorAll(s).length, selector);
const clickText = async (browser, selector, label) => {
  const el = await browser.$(`${selector}=${label}`);
  await el.waitForClickable({ timeout: UI_WAIT_MS });
  await el.click();
};

const clickable = async (browser, testId) => {
  const el = await browser.$(`[data-testid="${testId}"]`);
  await el.waitForClickable({ timeout: UI_WAIT_MS });
  return el;
};
const clickTestId = async (browser, testId) => (await clickable(browser, testId)).click();

test('the meetings page lists the seeded meetings grouped by day', async (t) => {
  const { app } = await signedInApp(t);
  const { browser } = app;
  const rows = await waitFor(
    async () => {
      const r = await tableRows(browser);
      return r.length >= 12 ? r : null;
    },
    { ms: UI_WAIT_MS, what: 'the meetings table' },
  );
  const groups = rows.filter((r) => r.group).map((r) => r.group);
  // Upcoming first (Tomorrow, Today), then the past: earlier today, yesterday, the day before, older.
  assert.deepEqual(groups.slice(0, 2), ['Tomorrow', 'Today']);
  assert.ok(groups.includes('Yesterday'), groups.join());
  assert.equal(groups.at(-1), 'Past');
  const status = Object.fromEntries(rows.filter((r) => r.title).map((r) => [r.title.slice(1), r.status]));
  assert.equal(status['Acme × Globex discovery'], 'Live');
  assert.equal(status['Onboarding check-in'], 'Joining');
  assert.equal(status['Pipeline review'], 'Waiting for host');
  assert.equal(status['Weekly forecast'], 'Scheduled');
  assert.equal(status['Quick sync'], 'Not started');
  assert.equal(status['Renewal call with Initech'], 'CompletedRecording');
  assert.equal(status['Security questionnaire'], 'Failed');
  assert.equal(status['Procurement call'], 'Not admitted');
  assert.equal(status['Demo for Hooli'], 'No credits');
  assert.equal(status['Kickoff with Soylent'], 'Turned off');
  assert.match(await text(browser, '[data-testid="meetings-total"]'), /^12 total$/);
  assert.match(await text(browser, '[data-testid="live-session-badge"]'), /Acme × Globex discovery/);
  assert.match(await text(browser, '[data-testid="usage-label"]'), /475 of 600 min left/);
  await settle(browser);
  await app.screenshot('meetings-800');
  await resizeWindow(browser);
  await app.screenshot('meetings');
});

test('the running meeting shows its transcript and tips as they arrive; asking the coach answers', async (t) => {
  const { app } = await signedInApp(t);
  const { browser } = app;
  await post('/__test/meeting-script', { calendarEventId: LIVE_ID, chunks: 400, speed: 4 });
  const row = await browser.$('tr*=Acme × Globex discovery');
  await row.waitForExist({ timeout: UI_WAIT_MS });
  await (await row.$('button=Open Live')).click();
  await waitForPath(browser, `/live/${LIVE_ID}`);

  await waitFor(async () => (await text(browser, '[data-testid="live-session-title"]')) === 'Acme × Globex discovery', { ms: UI_WAIT_MS, what: 'the title' });
  await waitFor(async () => (await count(browser, '[data-testid="transcript-line"]')) >= 3, { ms: STREAM_WAIT_MS, what: 'transcript lines' });
  const first = await count(browser, '[data-testid="transcript-line"]');
  await waitFor(async () => (await count(browser, '[data-testid="transcript-line"]')) > first, { ms: STREAM_WAIT_MS, what: 'more lines arriving' });
  await waitFor(async () => (await count(browser, '[data-testid="inline-tip"]')) >= 1, { ms: STREAM_WAIT_MS, what: 'a tip under a line' });
  await waitFor(async () => (await browser.$('[data-testid="tip-card"]').getAttribute('data-state')) === 'tip', { ms: STREAM_WAIT_MS, what: 'the tip card' });
  assert.match(await text(browser, '[data-testid="live-session-status"]'), /Live/);
  assert.match(await text(browser, '[data-testid="session-clock"]'), /^\d\d:\d\d$/);
  await settle(browser);
  await app.screenshot('live-800');
  await resizeWindow(browser);
  await app.screenshot('live');

  const box = await browser.$('textarea[aria-label="Ask Zuvo"]');
  await box.setValue('How do I answer the budget question?');
  await browser.keys('Enter');
  await waitFor(async () => /How do I answer the budget question\?/.test((await text(browser, '[data-testid="ask-thread"]')) ?? ''), {
    ms: UI_WAIT_MS,
    what: 'the question in the thread',
  });
  await waitFor(async () => ((await text(browser, '[data-testid="ask-thread"]')) ?? '').includes('Acknowledge the concern') || ((await text(browser, '[data-testid="ask-thread"]')) ?? '').includes('Ask:') || ((await text(browser, '[data-testid="ask-thread"]')) ?? '').includes('Summarise'), {
    ms: UI_WAIT_MS,
    what: "the coach's answer",
  });
  await settle(browser);
  await app.screenshot('live-ask');
});

test('switching workspace changes the data; theme and language switch', async (t) => {
  const { app } = await signedInApp(t);
  const { browser } = app;
  await waitFor(async () => (await tableRows(browser)).length >= 12, { ms: UI_WAIT_MS, what: 'the first workspace' });

  await clickText(browser, 'p', 'Acme Sales');
  await clickText(browser, 'p', 'Northwind');
  await waitFor(async () => (await text(browser, '[data-testid="meetings-page"]'))?.includes('Northwind pricing'), { ms: UI_WAIT_MS, what: 'the second workspace' });
  const page = await text(browser, '[data-testid="meetings-page"]');
  assert.ok(!page.includes('Acme × Globex discovery'));
  assert.ok(page.includes('paused_by_host'), 'an unknown status shows as it is');
  assert.ok(page.includes('Untitled Meeting'));
  assert.match(await text(browser, '[data-testid="coaching-blocked"]'), /Coaching unavailable/);
  assert.equal(await count(browser, '[data-testid="live-session-badge"]'), 0);

  const scheme = () => browser.execute(() => document.documentElement.getAttribute('data-mantine-color-scheme'));
  assert.equal(await scheme(), 'dark');
  await (await userMenuItem(browser, 'pref-color-scheme')).click();
  await waitFor(async () => (await scheme()) === 'light', { what: 'the light scheme' });
  await settle(browser);
  await app.screenshot('light');

  // The language list opens on hover. A hover or click that lands while the menu still moves
  // misses it: hover the item again (reopening the menu if it closed) and click again until
  // the texts are Spanish.
  await waitFor(
    async () => {
      if ((await text(browser, '[data-testid="nav-meetings"]'))?.includes('Reuniones')) return true;
      const spanish = await browser.$('[data-testid="pref-language-es"]');
      if (await spanish.isClickable()) {
        await spanish.click();
        return false;
      }
      await (await userMenuItem(browser, 'pref-color-scheme')).moveTo();
      await (await userMenuItem(browser, 'pref-language')).moveTo();
      return false;
    },
    { ms: UI_WAIT_MS, interval: 250, what: 'Spanish texts' },
  );
  assert.equal(await browser.execute(() => localStorage.getItem('vantiro-lang')), 'es');
});

test('a deep link vantiro://live/<id> opens that meeting; so does open_live_session_window', async (t) => {
  const { app, bus } = await signedInApp(t);
  const { browser } = app;
  await waitFor(async () => (await tableRows(browser)).length >= 12, { ms: UI_WAIT_MS, what: 'the meetings page' });
  // A second launch with the URL hands it to the running instance and ends.
  const second = spawn(BINARY, ['vantiro://live/evt-qbr?tab=summary'], {
    env: privateEnv(app.dirs, bus.env),
    stdio: 'ignore',
  });
  t.after(() => endProcesses([second.pid]));
  await within(UI_WAIT_MS, new Promise((r) => second.once('exit', r)), 'the second launch to end');
  await waitForPath(browser, '/live/evt-qbr?tab=summary');
  await waitFor(async () => (await text(browser, '[data-testid="live-session-title"]')) === 'QBR with Umbrella', { ms: UI_WAIT_MS, what: 'the meeting title' });
  // Its review is still being produced: the summary is being written, or already there.
  await waitFor(async () => /Writing the summary|Call summary/.test((await text(browser, '[data-testid="live-session-page"]')) ?? ''), { ms: UI_WAIT_MS, what: 'the summary tab' });

  // The widget's "open in the app": the command emits navigate-to-live and the shell follows it.
  assert.deepEqual(await app.invoke('open_live_session_window', { calendarEventId: 'evt-ended' }), { ok: true, value: null });
  await waitForPath(browser, '/live/evt-ended');
});
