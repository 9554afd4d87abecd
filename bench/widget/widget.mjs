// See bench/widget/run.sh. Interleaved rounds on one signed-in app: each round opens the widget
// cold, then sends it to the other meeting and back (warm), then closes it. The times are taken
// in the page of "main": from the call of open_widget_window to the arrival of the widget
// page's "widget:ready" (warm: the page's, after the one the command itself sends). Then the
// idle CPU of all the app's processes: the meetings page alone, and with the widget open on a
// live meeting showing a tip while its streams send nothing.
import { BINARY, waitFor } from '../../tests/e2e/lib/app.mjs';
import { service, stopService } from '../../tests/e2e/cases/support/signin.mjs';
import { MEETING, SECOND, widgetApp } from '../../tests/e2e/cases/support/widget.mjs';
import { ROUNDS, benchContext, cpuOver, needBuilt, note, row, settleCpu } from '../lib/measure.mjs';

needBuilt(BINARY);
const WINDOW_MS = Number(process.env.BENCH_IDLE_MS || 10_000);
const SETTLE_MS = Number(process.env.BENCH_SETTLE_MS || 15_000);

// In the page of "main": open_widget_window for `id`, answered with the milliseconds until
// the `n`-th "widget:ready" since recording began, and until the command's reply.
const timedOpen = (browser, id, n) =>
  browser.executeAsync(
    (calendarEventId, count, done) => {
      const e2e = window.__vantiroE2E;
      const t0 = performance.now();
      let replied = null;
      e2e.invoke('open_widget_window', { calendarEventId, width: 460, height: 240 }).then(
        () => (replied = performance.now() - t0),
        (e) => done({ error: String(e) }),
      );
      const poll = () => {
        if (e2e.recorded('widget:ready').length >= count) done({ ready: performance.now() - t0, replied });
        else setTimeout(poll, 1);
      };
      poll();
    },
    id,
    n,
  );

const ctx = benchContext('widget');
const figures = { cold: [], warm: [], coldReply: [], mainIdle: [], widgetIdle: [] };
try {
  // A fast meeting, so that tips are in its history early.
  const w = await widgetApp(ctx, { script: { chunks: 400, speed: 20 } });
  const { app, browser, widgetWindows, widgetPageHandle, setWidgetHandle, closeWidget, inWidget } = w;
  await browser.setTimeout({ script: 30_000 });
  await browser.execute(() => localStorage.setItem('widget-expanded-size', JSON.stringify({ w: 460, h: 240, manualH: false })));
  await app.browser.executeAsync((done) => window.__vantiroE2E.record('widget:ready').then(() => done(true)));
  const readies = () => browser.execute(() => window.__vantiroE2E.recorded('widget:ready').length);

  const pid = app.pid();
  await settleCpu(pid, { minMs: SETTLE_MS });
  const mainIdle = await cpuOver(pid, WINDOW_MS);
  figures.mainIdle.push(mainIdle.percent);
  note(`meetings page, no widget: ${mainIdle.percent.toFixed(2)}% (${mainIdle.top.join(', ')})`);

  // One round before measuring: the first widget page compiles its chunks and fills caches.
  for (let round = -1; round < ROUNDS; round++) {
    const base = await readies();
    const cold = await timedOpen(browser, MEETING, base + 1);
    if (cold.error) throw new Error(`open_widget_window: ${cold.error}`);
    await waitFor(() => widgetWindows().length === 1, { what: 'the widget window' });
    setWidgetHandle(await widgetPageHandle(MEETING));
    const warm = [];
    for (const id of [SECOND, MEETING]) {
      const n = await readies();
      const r = await timedOpen(browser, id, n + 2);
      if (r.error) throw new Error(`open_widget_window: ${r.error}`);
      warm.push(r.ready);
    }
    setWidgetHandle(await widgetPageHandle(MEETING));
    note(`round ${round + 1}: cold ${cold.ready.toFixed(0)} ms (command answered after ${cold.replied?.toFixed(0)} ms), warm ${warm.map((v) => v.toFixed(0)).join(', ')} ms`);
    if (round >= 0) {
      figures.cold.push(cold.ready);
      figures.coldReply.push(cold.replied ?? cold.ready);
      figures.warm.push(...warm);
    }
    await closeWidget();
  }

  // The widget on the live meeting with a tip from its history, its streams open and silent.
  await service('/__test/stream-fault', { mode: 'stall', stream: 'any', calendarEventId: MEETING, times: 1000 });
  await timedOpen(browser, MEETING, (await readies()) + 1);
  setWidgetHandle(await widgetPageHandle(MEETING));
  await inWidget(() => waitFor(() => browser.execute(() => document.body.innerText.includes('Zuvo tip')), { ms: 30_000, what: 'a tip in the widget' }));
  await settleCpu(pid, { minMs: SETTLE_MS });
  const widgetIdle = await cpuOver(pid, WINDOW_MS);
  figures.widgetIdle.push(widgetIdle.percent);
  note(`meetings page and the widget with a tip: ${widgetIdle.percent.toFixed(2)}% (${widgetIdle.top.join(', ')})`);
  await service('/__test/faults/clear', {});

  row('widget: open_widget_window to widget:ready, cold (ms)', figures.cold, null, { digits: 0 });
  row('widget: open_widget_window answered, cold (ms)', figures.coldReply, null, { digits: 0 });
  row('widget: open_widget_window to widget:ready, warm (ms)', figures.warm, null, { digits: 0 });
  row('CPU: meetings page, no widget (% of a core)', figures.mainIdle, null, { digits: 2 });
  row('CPU: meetings page and the widget showing a tip, streams silent (% of a core)', figures.widgetIdle, null, { digits: 2 });
} finally {
  await ctx.end();
  await stopService();
}
