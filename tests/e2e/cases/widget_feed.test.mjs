// The widget's feed in the real application: a tip streamed by the service stand-in appears in
// the widget, and a question typed in it, or asked through a quick question, gets its answer.
import { after, test } from 'node:test';
import assert from 'node:assert/strict';
import { waitFor } from '../lib/app.mjs';
import { MEETING, widgetApp } from './support/widget.mjs';
import { service, stopService } from './support/signin.mjs';

after(stopService);

const asked = async () => (await service('/__test/asks')).asks.filter((a) => a.calendarEventId === MEETING).map((a) => a.message);

test('the widget shows the tips and answers questions', async (t) => {
  const { browser, clickButton, inWidget, openWidget, answersShown } = await widgetApp(t);
  await openWidget('Acme × Globex discovery', MEETING);

  await t.test('a tip streamed by the service appears', async () => {
    await inWidget(() => waitFor(() => browser.execute(() => document.body.innerText.includes('Zuvo tip')), { ms: 30_000, what: 'a tip' }));
  });

  await t.test('a question typed gets its answer', async () => {
    await inWidget(async () => {
      const input = await browser.$('textarea[placeholder="Ask Zuvo anything about this call…"]');
      await input.waitForExist({ timeout: 20_000 });
      await input.setValue('What should I ask next?');
      await browser.keys('Enter');
      await waitFor(() => browser.execute(() => document.body.innerText.includes('What should I ask next?')), { what: 'the question' });
      await waitFor(async () => (await answersShown()) === 1, { ms: 20_000, what: 'the answer' });
    });
    assert.ok((await asked()).includes('What should I ask next?'));
  });

  await t.test('a quick question is asked and answered', async () => {
    await inWidget(async () => {
      await clickButton('button', 'Recap');
      await waitFor(() => browser.execute(() => document.body.innerText.includes("What's happened in this call so far?")), { what: 'the quick question' });
      await waitFor(async () => (await answersShown()) === 2, { ms: 20_000, what: 'the second answer' });
    });
    // The stand-in may serve other files' cases at the same time: only this question is looked for.
    assert.ok((await asked()).includes("What's happened in this call so far?"));
  });
});
