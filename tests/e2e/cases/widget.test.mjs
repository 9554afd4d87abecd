// The floating widget in the real application, on a display with a window manager and a
// compositing manager: opened from the meetings page, fed by the service stand-in, minimised,
// dragged and resized with the real pointer, sent to another meeting, grown by its content.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { waitFor } from '../lib/app.mjs';
import { SERVICE } from './screens/support.mjs';
import { MEETING, SECOND, WORK_AREA_BOTTOM, widgetApp } from './support/desktop.mjs';

const near = (a, b, by = 8) => a.split(',').every((v, i) => Math.abs(Number(v) - Number(b.split(',')[i])) <= by);

test('the widget over a composited desktop', async (t) => {
  const w = await widgetApp(t);
  const { browser, x, geometry, widgetWindows, pixel, pointerDrag, inWidget, openWidget, closeWidget, answersShown, storedSize } = w;

  // The size the user gave the widget last time.
  await browser.execute(() => localStorage.setItem('widget-expanded-size', JSON.stringify({ w: 520, h: 340, manualH: true })));
  let id = await openWidget('Acme × Globex discovery', MEETING);

  await t.test('opens the meeting above "main", on every workspace, at its remembered size, see-through', async () => {
    await waitFor(() => {
      const g = geometry(id);
      return g.width === 520 && g.height === 340;
    }, { what: 'the widget at 520x340' });
    const g = geometry(id);
    assert.equal(g.depth, 32);
    const state = x('xprop', ['-id', id, '_NET_WM_STATE', '_NET_WM_DESKTOP']);
    assert.match(state, /_NET_WM_STATE_ABOVE/);
    assert.match(state, /_NET_WM_DESKTOP\(CARDINAL\) = 4294967295/);
    const stacking = x('xprop', ['-root', '_NET_CLIENT_LIST_STACKING']);
    const order = /# (.*)/.exec(stacking)[1].split(', ').map((v) => Number(v));
    // Bottom to top: "main" (the app's other client), then the widget.
    assert.equal(order.length, 2, stacking);
    assert.equal(order.at(-1), Number(id), `the widget is stacked above "main": ${stacking}`);
    await inWidget(async () => {
      await waitFor(() => browser.execute(() => !!document.querySelector('.widget-root')), { what: 'the widget page' });
      assert.equal(await browser.execute(() => document.querySelector('.widget-root').hasAttribute('data-opaque')), false);
      // The page in the see-through window draws frames.
      await waitFor(() => browser.executeAsync((done) => requestAnimationFrame(() => requestAnimationFrame(() => done(true)))), { what: 'animation frames' });
    });
    // The top-left corner lies outside the rounded body: the desktop shows through.
    const corner = pixel(g.x + 1, g.y + 1);
    const desktop = pixel(g.x - 6, g.y + 1);
    assert.ok(near(corner, desktop), `the corner ${corner} shows the desktop ${desktop}`);
  });

  await t.test('a tip streamed by the service appears; a question typed gets its answer', async () => {
    await inWidget(async () => {
      await waitFor(() => browser.execute(() => document.body.innerText.includes('Zuvo tip')), { ms: 30_000, what: 'a tip' });
      const input = await browser.$('textarea[placeholder="Ask Zuvo anything about this call…"]');
      await input.waitForExist({ timeout: 20_000 });
      await input.setValue('What should I ask next?');
      await browser.keys('Enter');
      await waitFor(() => browser.execute(() => document.body.innerText.includes('What should I ask next?')), { what: 'the question' });
      await waitFor(async () => (await answersShown()) === 1, { ms: 20_000, what: 'the answer' });
    });
    const asks = await (await fetch(`${SERVICE}/__test/asks`)).json();
    assert.ok(asks.asks.some((a) => a.calendarEventId === MEETING && a.message === 'What should I ask next?'));
  });

  await t.test('minimises to the pill and expands again', async () => {
    await inWidget(async () => (await browser.$('button=Hide')).click());
    await waitFor(() => geometry(id).width === 180 && geometry(id).height === 50, { what: 'the 180x50 pill' });
    await inWidget(async () => (await browser.$('button*=Ask')).click());
    await waitFor(() => geometry(id).width === 520 && geometry(id).height === 340, { what: 'expanded again at 520x340' });
    await inWidget(() =>
      waitFor(() => browser.execute(() => getComputedStyle(document.querySelector('.widget-panel')).opacity === '1'), { what: 'the panel shown' }),
    );
  });

  await t.test('a pointer drag on the header moves the window; one on the corner resizes it and is remembered', async () => {
    const before = geometry(id);
    pointerDrag({ x: before.x + 200, y: before.y + 25 }, { x: 150, y: 90 });
    await waitFor(() => {
      const g = geometry(id);
      return Math.abs(g.x - (before.x + 150)) <= 2 && Math.abs(g.y - (before.y + 90)) <= 2;
    }, { what: 'the widget moved by the drag' });
    const moved = geometry(id);
    assert.deepEqual([moved.width, moved.height], [before.width, before.height]);

    pointerDrag({ x: moved.x + moved.width - 5, y: moved.y + moved.height - 5 }, { x: 80, y: 60 });
    await waitFor(() => {
      const g = geometry(id);
      return Math.abs(g.width - 600) <= 2 && Math.abs(g.height - 400) <= 2;
    }, { what: 'the widget resized by the corner drag' });
    const resized = geometry(id);
    await inWidget(() =>
      waitFor(async () => {
        const s = await storedSize();
        return s && s.w === resized.width && s.h === resized.height && s.manualH === true;
      }, { what: 'the new size stored' }),
    );

    // Closed and opened again: the remembered size.
    await closeWidget();
    id = await openWidget('Acme × Globex discovery', MEETING);
    await waitFor(() => {
      const g = geometry(id);
      return g.width === resized.width && g.height === resized.height;
    }, { what: 'the widget at the remembered size' });
  });

  await t.test('a second meeting switches the open widget without a second window', async () => {
    const again = await openWidget('Onboarding check-in', SECOND);
    assert.equal(again, id);
    assert.deepEqual(widgetWindows(), [id]);
  });

  await t.test('grows with its content and stops at the bottom of the work area', async () => {
    // A fresh widget with an automatic height: at y 40 the work area leaves it 360 px.
    await closeWidget();
    await browser.execute(() => localStorage.setItem('widget-expanded-size', JSON.stringify({ w: 460, h: 240, manualH: false })));
    const grow = await openWidget('Acme × Globex discovery', MEETING);
    const limit = WORK_AREA_BOTTOM - geometry(grow).y;
    for (const [i, question] of ['Recap', 'Ask next', 'Prove value'].entries()) {
      await inWidget(async () => {
        const button = await browser.$(`button=${question}`);
        await button.waitForEnabled({ timeout: 20_000 });
        await button.click();
        await waitFor(async () => (await answersShown()) === i + 1, { ms: 20_000, what: `answer ${i + 1}` });
      });
    }
    await waitFor(() => geometry(grow).height === limit, { ms: 20_000, what: `the widget grown to ${limit}` });
    const g = geometry(grow);
    assert.equal(g.width, 460);
    assert.ok(g.y + g.height <= WORK_AREA_BOTTOM);
  });
});
