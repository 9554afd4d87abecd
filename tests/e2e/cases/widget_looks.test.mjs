// The widget in each look and colour scheme, expanded and as the pill, composited over a
// gradient desktop: screenshots (tests/e2e/.artifacts/widget/) and the surfaces' colours.
import { after, test } from 'node:test';
import assert from 'node:assert/strict';
import { waitFor } from '../lib/app.mjs';
import { MEETING, widgetApp } from './support/widget.mjs';
import { stopService } from './support/signin.mjs';

after(stopService);

const painted = (browser) => browser.executeAsync((done) => requestAnimationFrame(() => requestAnimationFrame(() => done(true))));

// What the engine computes from each look's tokens: the header's and the pill's background,
// and the blur behind them.
const BLUR = 'blur(36px) saturate(1.8) brightness(1.05)';
const LOOKS = {
  'glass dark': { header: 'rgba(12, 16, 32, 0.7)', pill: 'rgba(12, 16, 32, 0.7)', filter: BLUR },
  'normal dark': { header: 'rgb(7, 16, 34)', pill: 'rgb(7, 16, 34)', filter: 'none' },
  'glass light': { header: 'rgba(232, 237, 250, 0.74)', pill: 'rgba(232, 237, 250, 0.74)', filter: BLUR },
  'normal light': { header: 'rgb(255, 255, 255)', pill: 'rgb(252, 252, 252)', filter: 'none' },
};

test('the widget in each look and scheme', async (t) => {
  const { browser, clickButton, geometry, inWidget, openWidget, answersShown, shoot, storeSize } = await widgetApp(t);
  await storeSize(JSON.stringify({ w: 460, h: 420, manualH: true }));
  const id = await openWidget('Acme × Globex discovery', MEETING);
  await inWidget(async () => {
    await waitFor(() => browser.execute(() => document.body.innerText.includes('Zuvo tip')), { ms: 30_000, what: 'a tip' });
    await clickButton('button', 'Ask next');
    await waitFor(async () => (await answersShown()) === 1, { ms: 20_000, what: 'the answer' });
  });
  const surface = () =>
    browser.execute(() => {
      const header = getComputedStyle(document.querySelector('.widget-header'));
      return { background: header.backgroundColor, filter: header.backdropFilter || header.webkitBackdropFilter };
    });

  for (const scheme of ['dark', 'light']) {
    await browser.execute((s) => localStorage.setItem('vantiro-desktop-color-scheme', s), scheme);
    for (const mode of ['glass', 'normal']) {
      const look = LOOKS[`${mode} ${scheme}`];
      await inWidget(async () => {
        await waitFor(() => browser.execute((s) => document.documentElement.getAttribute('data-mantine-color-scheme') === s, scheme), { what: `the ${scheme} scheme` });
        await browser.execute((m) => document.querySelector(`button[aria-label="Switch to ${m} view"]`)?.click(), mode);
        await waitFor(async () => ((await browser.execute(() => localStorage.getItem('widget-mode'))) ?? 'glass') === mode, { what: `the ${mode} look` });
        await waitFor(async () => (await surface()).background === look.header, { what: `the ${mode} ${scheme} header` });
        const s = await surface();
        assert.equal(s.filter, look.filter, `${mode} ${scheme}: the blur`);
        await painted(browser);
      });
      shoot(`widget-${mode}-${scheme}-expanded`, geometry(id));
      await inWidget(() => clickButton('button', 'Hide'));
      await waitFor(() => geometry(id).width === 180 && geometry(id).height === 50, { what: 'the pill' });
      await inWidget(async () => {
        await waitFor(async () => (await surface()).background === look.pill, { what: `the ${mode} ${scheme} pill` });
        await painted(browser);
      });
      shoot(`widget-${mode}-${scheme}-pill`, geometry(id));
      await inWidget(() => clickButton('button', 'Ask'));
      await waitFor(() => geometry(id).width === 460 && geometry(id).height === 420, { what: 'expanded again' });
      await inWidget(() =>
        waitFor(() => browser.execute(() => getComputedStyle(document.querySelector('.widget-panel')).opacity === '1'), { what: 'the panel shown' }),
      );
    }
  }
});
