// After the call, in the real webview against the service stand-in: the review's Ask tab, the
// summary's copy and sharing.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { waitFor } from '../lib/app.mjs';
import { post, signedInApp, tableRows, text, waitForPath } from './screens/support.mjs';
import { SERVICE } from './support/signin.mjs';
import { UI_WAIT_MS, settle, resizeWindow, waitForSelector, click, goTo, lightScheme } from './support/review.mjs';

test('the summary copies its text; sharing sends to the chosen recipients and shows the failed address', async (t) => {
  await post('/__test/reviews/reset');
  const { app } = await signedInApp(t);
  const { browser } = app;
  await resizeWindow(browser);
  await waitFor(async () => (await tableRows(browser)).length >= 12, { ms: UI_WAIT_MS, what: 'the meetings page' });
  await goTo(browser, '/live/evt-ended?tab=summary');
  await waitForSelector(browser, '[data-testid="summary-view"]');
  await click(browser, '[data-testid="copy-summary"]');
  await waitFor(async () => (await text(browser, '[data-testid="copy-summary"]')) === 'Copied', { what: 'the copied label' });
  // What the system clipboard holds, pasted into a field of the page.
  await browser.execute(() => {
    const probe = document.createElement('textarea');
    probe.id = 'paste-probe';
    document.body.append(probe);
    probe.focus();
  });
  await browser.keys(['Control', 'v']);
  const copied = await browser.execute(() => {
    const probe = document.getElementById('paste-probe');
    probe.remove();
    return probe.value;
  });
  assert.ok(copied.startsWith('Call summary\nGlobex is evaluating a replacement'), copied.slice(0, 120));
  assert.ok(copied.includes('\n\nAction items\n- Send the security questionnaire answers (Dana Reyes · Friday)\n- Share a migration plan for 40 reps (Sam)\n- Book a follow-up with finance\n\nNext steps\n'), copied);
  assert.ok(copied.includes('\n\nDecision process\n- Priya recommends'), 'custom section after the key points');
  assert.ok(copied.includes('- Price: The per-seat price is above budget.\n  How it was handled: Offered annual billing.'));
  assert.ok(!copied.includes('duplicate of the action items'));
  for (const [w, h] of [[1200, 800], [800, 560]]) {
    await resizeWindow(browser, w, h);
    await settle(browser);
    await app.screenshot(`summary-${w}-dark`);
  }
  await resizeWindow(browser);

  await click(browser, '[data-testid="share-summary"]');
  await waitForSelector(browser, '[data-testid="share-recipient"]');
  await click(browser, '[data-testid="share-recipient"][data-email="sam@acme.example"]');
  const address = await browser.$('[data-testid="share-address"]');
  await address.setValue('Bounce@Globex.example; new.person@initech.example');
  await browser.keys('Enter');
  await waitFor(async () => (await browser.execute(() => document.querySelectorAll('[data-testid="share-pill"]').length)) === 2, { what: 'two typed addresses' });
  await click(browser, '[data-testid="share-section"][data-key="risks"]');
  await waitForSelector(browser, '[data-testid="share-warning"]');
  await settle(browser);
  await app.screenshot('share-1200-dark');
  await click(browser, '[data-testid="share-send"]');
  await waitFor(async () => (await text(browser, '[data-testid="share-status"]'))?.includes("Some recipients couldn't be reached: bounce@globex.example"), { ms: UI_WAIT_MS, what: 'the failed address' });
  const { shares } = await (await fetch(`${SERVICE}/__test/shares`)).json();
  assert.deepEqual(shares.at(-1).body, {
    organizationId: 'org_acme_7c1d',
    sectionKeys: ['overview', 'risks'],
    teammateUserIds: ['u_sam'],
    externalEmails: ['bounce@globex.example', 'new.person@initech.example'],
  });
  await settle(browser);
  await app.screenshot('share-failed-1200-dark');
  await resizeWindow(browser, 800, 560);
  await settle(browser);
  // At the smallest window the send button stays in view; the dialog's body gives up height.
  const send = await browser.execute(() => {
    const button = document.querySelector('[data-testid="share-send"]').getBoundingClientRect();
    const dialog = document.querySelector('[data-testid="share-dialog"] .mantine-Modal-content').getBoundingClientRect();
    return { button: button.bottom, dialog: dialog.bottom, window: innerHeight };
  });
  assert.ok(send.button <= send.dialog && send.dialog <= send.window, JSON.stringify(send));
  await app.screenshot('share-800-dark');
  await browser.keys('Escape');
  await lightScheme(browser);
  await resizeWindow(browser);
  await settle(browser);
  await app.screenshot('summary-1200-light');
  await click(browser, '[data-testid="share-summary"]');
  await waitForSelector(browser, '[data-testid="share-recipient"]');
  await settle(browser);
  await app.screenshot('share-1200-light');
  await resizeWindow(browser, 800, 560);
  await settle(browser);
  await app.screenshot('share-800-light');
  await browser.keys('Escape');
  await waitFor(async () => !(await browser.execute(() => !!document.querySelector('[data-testid="share-recipient"]'))), { what: 'the dialog to close' });
  await settle(browser);
  await app.screenshot('summary-800-light');
});
