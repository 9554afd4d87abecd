// The widget window in the real application: opened at run time as a second top-level window
// on /widget/<id>, sent on to another meeting when it is open, brought forward on request.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { ORIGIN, launchApp, recordEvent, recordedEvents, waitFor, waitForPage, within } from '../lib/app.mjs';


// How the X server sees a window: position, depth, window-manager state and decorations.
function xWindow(id) {
  const info = execFileSync('xwininfo', ['-id', id], { encoding: 'utf8', timeout: 5000 });
  const props = execFileSync('xprop', ['-id', id, '_NET_WM_STATE', '_MOTIF_WM_HINTS'], { encoding: 'utf8', timeout: 5000 });
  const num = (label) => Number(new RegExp(`${label}:\\s+(-?\\d+)`).exec(info)?.[1]);
  return {
    x: num('Absolute upper-left X'),
    y: num('Absolute upper-left Y'),
    depth: num('Depth'),
    state: /_NET_WM_STATE\(ATOM\) = (.*)/.exec(props)?.[1] ?? '',
    motif: /_MOTIF_WM_HINTS\(_MOTIF_WM_HINTS\) = (.*)/.exec(props)?.[1] ?? '',
  };
}

// The app's top-level windows other than "main" (the widget has an empty title).
const widgets = (app) => app.toplevels().filter((w) => w.title !== 'Vantiro');

// The WebDriver handle of the window whose page is on `prefix`.
async function handleShowing(browser, prefix) {
  const start = await browser.getWindowHandle();
  try {
    for (const handle of await browser.getWindowHandles()) {
      await browser.switchToWindow(handle);
      if ((await browser.getUrl().catch(() => '')).startsWith(prefix)) return handle;
    }
    return null;
  } finally {
    await browser.switchToWindow(start);
  }
}

test('open_widget_window opens "widget" on /widget/<id>; a second open sends it to the next meeting', async (t) => {
  const app = await launchApp(t);
  const { browser } = app;
  await waitForPage(browser);
  const mainHandle = await browser.getWindowHandle();
  await recordEvent(app, 'widget:ready');

  assert.deepEqual(await app.invoke('open_widget_window', { calendarEventId: 'evt-1' }), { ok: true, value: null });
  const widget = await waitFor(() => widgets(app)[0], { what: 'the widget window on the X server' });
  assert.deepEqual(widget.created, { width: 460, height: 240 });
  const x = xWindow(widget.id);
  // At (40, 40). This display has no compositing manager, so the window is opaque (no alpha
  // channel that would show black); cases/widget.test.mjs checks it see-through under one.
  assert.deepEqual([x.x, x.y, x.depth], [40, 40, 24]);
  assert.match(x.state, /_NET_WM_STATE_ABOVE/);
  assert.match(x.state, /_NET_WM_STATE_STICKY/);
  assert.match(x.motif, /^0x2, 0x0, 0x0/);  // decorations: none

  const widgetHandle = await waitFor(() => handleShowing(browser, `${ORIGIN}/widget/`), { what: 'the widget page in WebDriver' });
  assert.notEqual(widgetHandle, mainHandle);
  await browser.switchToWindow(widgetHandle);
  assert.equal(await browser.getUrl(), `${ORIGIN}/widget/evt-1`);
  await waitForPage(browser);
  await recordEvent(app, 'widget:navigate');
  const handles = (await browser.getWindowHandles()).length;
  // The page's first frame on evt-1 comes first; a second open before it would remount the
  // page and cancel that frame.
  await browser.switchToWindow(mainHandle);
  await waitFor(async () => (await recordedEvents(app, 'widget:ready')).length === 1, { what: 'widget:ready from evt-1' });
  await browser.switchToWindow(widgetHandle);

  // Open again while it is open: the same window hears where to go, then that it is ready.
  assert.deepEqual(await app.invoke('open_widget_window', { calendarEventId: 'evt-2', width: 900, height: 700 }), {
    ok: true,
    value: null,
  });
  await waitFor(async () => (await recordedEvents(app, 'widget:navigate')).length === 1, { what: 'widget:navigate in "widget"' });
  assert.deepEqual(await recordedEvents(app, 'widget:navigate'), [{ calendarEventId: 'evt-2' }]);
  await browser.switchToWindow(mainHandle);
  // "main" hears widget:ready from the widget page's first frame on evt-1, from the command,
  // and from the page's first frame on evt-2.
  await waitFor(async () => (await recordedEvents(app, 'widget:ready')).length === 3, { what: 'widget:ready in "main"' });
  assert.deepEqual(await recordedEvents(app, 'widget:ready'), [null, null, null]);
  assert.equal((await browser.getWindowHandles()).length, handles);
  assert.deepEqual(widgets(app).map((w) => w.id), [widget.id]);

  assert.deepEqual(await app.invoke('show_widget_window'), { ok: true, value: null });
});

test('show_widget_window without a widget answers null and opens nothing', async (t) => {
  const app = await launchApp(t);
  await waitForPage(app.browser);
  const handles = (await app.browser.getWindowHandles()).length;
  assert.deepEqual(await app.invoke('show_widget_window'), { ok: true, value: null });
  assert.equal((await app.browser.getWindowHandles()).length, handles);
});
