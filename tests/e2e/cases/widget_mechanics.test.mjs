// The widget window's mechanics with the real pointer (xdotool) under a window manager and a
// compositing manager: minimised to the pill and expanded, sent to a second meeting without a
// second window, moved from its header, resized from an edge (the size remembered and used the
// next time it opens), grown by its content up to the bottom of the work area.
import { after, test } from 'node:test';
import assert from 'node:assert/strict';
import { waitFor } from '../lib/app.mjs';
import { MEETING, SECOND, WORK_AREA_BOTTOM, widgetApp } from './support/widget.mjs';
import { stopService } from './support/signin.mjs';

after(stopService);

test('the widget window with the real pointer', async (t) => {
  const { browser, clickButton, geometry, widgetWindows, pointerDrag, inWidget, openWidget, closeWidget, answersShown, storedSize, storeSize } = await widgetApp(t);
  await storeSize(JSON.stringify({ w: 520, h: 300, manualH: true }));
  let id = await openWidget('Acme × Globex discovery', MEETING);
  const at = (w, h) => () => {
    const g = geometry(id);
    return g.width === w && g.height === h;
  };
  await waitFor(at(520, 300), { what: 'the widget at 520x300' });

  await t.test('minimises to the pill and expands again', async () => {
    await inWidget(() => clickButton('button', 'Hide'));
    await waitFor(at(180, 50), { what: 'the 180x50 pill' });
    await inWidget(() => clickButton('button', 'Ask'));
    await waitFor(at(520, 300), { what: 'expanded again at 520x300' });
    await inWidget(() =>
      waitFor(() => browser.execute(() => getComputedStyle(document.querySelector('.widget-panel')).opacity === '1'), { what: 'the panel shown' }),
    );
  });

  await t.test('a second meeting switches the open widget without a second window', async () => {
    const again = await openWidget('Onboarding check-in', SECOND);
    assert.equal(again, id);
    assert.deepEqual(widgetWindows(), [id]);
    await inWidget(() => waitFor(() => browser.execute(() => document.body.innerText.includes('Onboarding check-in')), { ms: 20_000, what: 'the second meeting shown' }));
  });

  await t.test('a drag on the header moves the window; one on the right edge resizes it, and the size is remembered', async () => {
    const before = geometry(id);
    pointerDrag({ x: before.x + 200, y: before.y + 25 }, { x: 150, y: 90 });
    await waitFor(() => {
      const g = geometry(id);
      return Math.abs(g.x - (before.x + 150)) <= 2 && Math.abs(g.y - (before.y + 90)) <= 2;
    }, { what: 'the widget moved by the drag' });
    const moved = geometry(id);
    assert.deepEqual([moved.width, moved.height], [before.width, before.height]);

    // The East handle: 6 px wide at the right edge, below the top corner's handle.
    pointerDrag({ x: moved.x + moved.width - 3, y: moved.y + 150 }, { x: 80, y: 0 });
    await waitFor(() => Math.abs(geometry(id).width - 600) <= 2, { what: 'the widget widened by the edge drag' });
    // And the bottom-right corner: both sides.
    const wide = geometry(id);
    // The page lays its handles out at the new width before the next drag looks for the corner.
    await inWidget(() =>
      waitFor(() => browser.execute((w) => Math.abs(innerWidth - w) <= 2, wide.width), { what: 'the widget page at its new width' }),
    );
    pointerDrag({ x: wide.x + wide.width - 5, y: wide.y + wide.height - 5 }, { x: 0, y: 40 });
    await waitFor(() => Math.abs(geometry(id).height - 340) <= 2, { what: 'the widget heightened by the corner drag' });
    const resized = geometry(id);
    assert.equal(resized.width, wide.width);
    await inWidget(() =>
      waitFor(async () => {
        const s = await storedSize();
        return s && s.w === resized.width && s.h === resized.height && s.manualH === true;
      }, { what: 'the new size stored' }),
    );

    // Closed and opened again: the remembered size, at the default place (it fits in the work
    // area there: the window manager would move a taller window up).
    await closeWidget();
    id = await openWidget('Acme × Globex discovery', MEETING);
    await waitFor(at(resized.width, resized.height), { what: 'the widget at the remembered size' });
    assert.deepEqual([geometry(id).x, geometry(id).y], [40, 40]);
  });

  await t.test('grows with its content and stops at the bottom of the work area', async () => {
    // A fresh widget with an automatic height: at y 40 the work area leaves it 360 px. It opens
    // at 240 and may have grown already by a tip the running meeting has given meanwhile.
    await closeWidget();
    await storeSize(JSON.stringify({ w: 460, h: 240, manualH: false }));
    const grow = await openWidget('Acme × Globex discovery', MEETING);
    id = grow;
    const limit = WORK_AREA_BOTTOM - 40;
    await waitFor(() => {
      const g = geometry(grow);
      return g.width === 460 && g.height >= 240 && g.height <= limit && g.y === 40;
    }, { what: `the widget 460 wide, 240 to ${limit} high` });
    const base = await inWidget(() => answersShown());
    for (const [i, question] of ['Recap', 'Ask next', 'Prove value'].entries()) {
      await inWidget(async () => {
        await clickButton('button', question);
        await waitFor(async () => (await answersShown()) === base + i + 1, { ms: 20_000, what: `answer ${i + 1}` }).catch(async (e) => {
          throw new Error(`${e.message}; the widget shows: ${await browser.execute(() => document.body.innerText)}`);
        });
      });
    }
    await waitFor(() => geometry(grow).height === limit, { ms: 20_000, what: `the widget grown to ${limit}` });
    const g = geometry(grow);
    assert.equal(g.width, 460);
    assert.ok(g.y + g.height <= WORK_AREA_BOTTOM);
  });
});
