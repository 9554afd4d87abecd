// Screenshots of the widget in each look and colour scheme, expanded and as the pill, composited
// over a gradient desktop (tests/e2e/.artifacts/widget/).
import { test } from 'node:test';
import { waitFor } from '../lib/app.mjs';
import { MEETING, widgetApp } from './support/desktop.mjs';

const painted = (browser) => browser.executeAsync((done) => requestAnimationFrame(() => requestAnimationFrame(() => done(true))));

test('the widget in each look and scheme', async (t) => {
  const { browser, geometry, inWidget, openWidget, answersShown, shoot } = await widgetApp(t);
  await browser.execute(() => localStorage.setItem('widget-expanded-size', JSON.stringify({ w: 460, h: 420, manualH: true })));
  const id = await openWidget('Acme × Globex discovery', MEETING);
  await inWidget(async () => {
    await waitFor(() => browser.execute(() => document.body.innerText.includes('Zuvo tip')), { ms: 30_000, what: 'a tip' });
    await (await browser.$('button=Ask next')).click();
    await waitFor(async () => (await answersShown()) === 1, { ms: 20_000, what: 'the answer' });
  });

  for (const scheme of ['dark', 'light']) {
    await browser.execute((s) => localStorage.setItem('vantiro-desktop-color-scheme', s), scheme);
    for (const mode of ['glass', 'normal']) {
      await inWidget(async () => {
        await waitFor(() => browser.execute((s) => document.documentElement.getAttribute('data-mantine-color-scheme') === s, scheme), { what: `the ${scheme} scheme` });
        const toggle = await browser.$(`button[aria-label="Switch to ${mode} view"]`);
        if (await toggle.isExisting()) await toggle.click();
        await waitFor(async () => ((await browser.execute(() => localStorage.getItem('widget-mode'))) ?? 'glass') === mode, { what: `the ${mode} look` });
        await painted(browser);
      });
      shoot(`widget-${mode}-${scheme}-expanded`, geometry(id));
      await inWidget(async () => (await browser.$('button=Hide')).click());
      await waitFor(() => geometry(id).width === 180 && geometry(id).height === 50, { what: 'the pill' });
      await inWidget(() => painted(browser));
      shoot(`widget-${mode}-${scheme}-pill`, geometry(id));
      await inWidget(async () => (await browser.$('button*=Ask')).click());
      await waitFor(() => geometry(id).width === 460 && geometry(id).height === 420, { what: 'expanded again' });
      await inWidget(() =>
        waitFor(() => browser.execute(() => getComputedStyle(document.querySelector('.widget-panel')).opacity === '1'), { what: 'the panel shown' }),
      );
    }
  }
});
