// Opening the floating widget from the meetings page, on a display with a window manager and a
// compositing manager: the meeting's widget page above "main", on every workspace, at the size
// the user gave it last (a broken record: the default size), see-through outside its body.
import { after, test } from 'node:test';
import assert from 'node:assert/strict';
import { waitFor } from '../lib/app.mjs';
import { MEETING, near, widgetApp } from './support/widget.mjs';
import { stopService } from './support/signin.mjs';

after(stopService);

test('the widget opened from the meetings page', async (t) => {
  const { browser, x, geometry, pixel, inWidget, openFromMeetings, openWidget, closeWidget, storeSize, widgetWindows, widgetPageHandle, setWidgetHandle } =
    await widgetApp(t);

  await t.test('a size record that cannot be read gives the default size', async () => {
    for (const broken of ['{"w":', '{"w":"wide","h":-5}', '[1,2]']) {
      await storeSize(broken);
      // The size it opens with: taken as soon as the window shows, before the page's content can
      // grow its automatic height.
      await openFromMeetings('Acme × Globex discovery');
      const id = await waitFor(() => widgetWindows()[0], { interval: 10, ms: 30_000, what: 'the widget window' });
      const opened = geometry(id);
      assert.deepEqual([opened.width, opened.height], [460, 240], `the default 460x240 with ${broken} stored`);
      setWidgetHandle(await widgetPageHandle(MEETING));
      await closeWidget();
    }
  });

  await t.test('opens the meeting above "main", on every workspace, at its remembered size, see-through', async () => {
    await storeSize(JSON.stringify({ w: 520, h: 340, manualH: true }));
    const id = await openWidget('Acme × Globex discovery', MEETING);
    await waitFor(() => {
      const g = geometry(id);
      return g.width === 520 && g.height === 340;
    }, { what: 'the widget at 520x340' });
    const g = geometry(id);
    assert.deepEqual([g.x, g.y, g.depth], [40, 40, 32]);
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
      await waitFor(() => browser.execute(() => getComputedStyle(document.querySelector('.widget-panel')).opacity === '1'), { what: 'the panel shown' });
    });
    // The corners lie outside the rounded body: the desktop shows through them; inside, the body.
    for (const [cx, cy] of [[g.x + 1, g.y + 1], [g.x + g.width - 2, g.y + 1], [g.x + 1, g.y + g.height - 2]]) {
      const desktop = pixel(cx < g.x + 10 ? g.x - 6 : g.x + g.width + 5, cy);
      await waitFor(() => near(pixel(cx, cy), desktop), { what: `the corner at ${cx},${cy} (${pixel(cx, cy)}) showing the desktop (${desktop})` });
    }
    assert.ok(!near(pixel(g.x + 100, g.y + 25), pixel(g.x - 6, g.y + 25), 16), 'the header is painted');
  });
});
