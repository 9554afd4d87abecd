// A long transcript in the real webview: the page holds the lines near the view only, and every
// line is there, in its place, when the reader scrolls or jumps to it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { randomUUID } from 'node:crypto';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { waitFor } from '../lib/app.mjs';
import { openLivePage } from './support/signin.mjs';
import { SERVICE, post, signedInApp } from './screens/support.mjs';
import { pagePicture, pixelsApart, stillPicture } from './support/pictures.mjs';

const WAIT_MS = 40_000;
// The script's last tip (of line 280) is interrupted: no tip is left streaming, and the tip card
// follows its arrows.
const CHUNKS = 280;

/** What the transcript shows now: the lines in the page and those in view, in order. */
function transcriptState() {
  const scroller = document.querySelector('[data-testid="transcript-scroll"]');
  const view = scroller.getBoundingClientRect();
  const lines = [...scroller.querySelectorAll('[data-testid="transcript-line"]')];
  const visible = lines.filter((l) => {
    const r = l.getBoundingClientRect();
    return r.bottom > view.top && r.top < view.bottom;
  });
  const top = visible[0];
  return {
    inPage: lines.map((l) => Number(l.dataset.seq)),
    visible: visible.map((l) => Number(l.dataset.seq)),
    topOffset: top ? top.getBoundingClientRect().top - view.top : null,
    topText: top?.querySelector('.vtr-line-text')?.textContent ?? null,
    scrollTop: scroller.scrollTop,
    scrollHeight: scroller.scrollHeight,
    clientHeight: scroller.clientHeight,
    tips: visible.flatMap((l) => [...l.querySelectorAll('[data-testid="inline-tip"]')].map((tip) => tip.textContent)),
  };
}

const state = (browser) => browser.execute(transcriptState);
const scrollTo = (browser, top) => browser.execute((y) => (document.querySelector('[data-testid="transcript-scroll"]').scrollTop = y), top);
// The view is covered by consecutive lines, and it ends at the last line or goes on past it.
const settled = (s) => s.visible.length > 0 && s.visible.every((seq, i) => i === 0 || seq === s.visible[i - 1] + 1);

test('a long transcript keeps the lines near the view in the page; every line comes back in its place', async (t) => {
  const { app } = await signedInApp(t);
  const { browser } = app;
  const calendarEventId = `e2e-${randomUUID()}`;
  await post('/__test/meeting-script', { calendarEventId, chunks: CHUNKS, speed: 60 });
  const script = await (await fetch(`${SERVICE}/__test/meeting-script/${encodeURIComponent(calendarEventId)}`)).json();
  const texts = new Map(script.transcript.filter((e) => e.event === 'transcript.chunk').map((e) => [e.payload.chunkSeq, e.payload.text]));
  const last = Math.max(...texts.keys());

  await openLivePage(browser, calendarEventId);
  await browser.$('[data-testid="transcript-scroll"]').then((el) => el.waitForExist({ timeout: WAIT_MS }));

  // The whole meeting arrived; the view is at its end, and the start is out of the page.
  const atEnd = async () => {
    await scrollTo(browser, 1e9);
    const s = await state(browser);
    return s.inPage.includes(last) && settled(s) && s.visible.includes(last) ? s : null;
  };
  const end = await waitFor(atEnd, { ms: WAIT_MS, interval: 250, what: `line ${last} at the end of the view` });
  await waitFor(async () => !(await state(browser)).inPage.includes(1) || null, { ms: WAIT_MS, what: 'the first lines to leave the page' });
  const height = (await state(browser)).scrollHeight;
  assert.ok(end.inPage.length < texts.size / 2, `${end.inPage.length} of ${texts.size} lines in the page`);
  await app.screenshot('transcript-end');

  // Back at the start: the first line at the top with its text, the middle out of the page
  // (the newest lines stay: they still grow).
  const mid = Math.round(last / 2);
  await scrollTo(browser, 0);
  const start = await waitFor(
    async () => {
      const s = await state(browser);
      return settled(s) && s.visible[0] === 1 && !s.inPage.includes(mid) ? s : null;
    },
    { ms: WAIT_MS, what: `line 1 at the top, line ${mid} out of the page` },
  );
  assert.equal(start.topText, texts.get(1));
  assert.equal(start.scrollHeight, height, 'the transcript keeps its height');

  // The middle, reached in one step: the line that first shows there stays put as the blocks
  // around it come back and go.
  await scrollTo(browser, Math.round(height / 2));
  const middle = await waitFor(async () => {
    const s = await state(browser);
    return settled(s) ? s : null;
  }, { ms: WAIT_MS, what: 'lines in the middle' });
  await browser.executeAsync((done) => requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(done, 200))));
  const after = await state(browser);
  assert.equal(after.visible[0], middle.visible[0]);
  assert.ok(Math.abs(after.topOffset - middle.topOffset) < 1, `the top line moved from ${middle.topOffset} to ${after.topOffset}`);
  assert.equal(after.topText, texts.get(after.visible[0]));
  assert.equal(after.scrollHeight, height);

  // From the end, a jump to the first tip's moment brings its line, with the tip, into view.
  const firstAnchor = script.coaching.find((e) => e.event === 'coaching.turn' && e.payload.source === 'auto').payload.transcriptAnchorSeq;
  assert.ok(firstAnchor < mid, `the first tip belongs to line ${firstAnchor}`);
  await waitFor(atEnd, { ms: WAIT_MS, what: 'the end again' });
  await waitFor(async () => !(await state(browser)).inPage.includes(firstAnchor) || null, { ms: WAIT_MS, what: `line ${firstAnchor} to leave the page` });
  const prev = await browser.$('button[aria-label="Previous tip"]');
  await prev.waitForExist({ timeout: WAIT_MS });
  while (await prev.isEnabled()) await prev.click();
  const tip = await browser.execute(() => document.querySelector('[data-testid="tip-text"]')?.textContent ?? '');
  assert.ok(tip, 'the first tip is on the card');
  await (await browser.$('button*=Jump to moment')).click();
  const jumped = await waitFor(async () => {
    const s = await state(browser);
    return settled(s) && s.visible.includes(firstAnchor) && !s.visible.includes(last) ? s : null;
  }, { ms: WAIT_MS, what: `line ${firstAnchor} in view` });
  assert.ok(jumped.tips.some((text) => text.includes(tip)), 'its tip is in view');
  await app.screenshot('transcript-jump');
});

test('the dock casts its shadow from a painted bitmap, the same picture as the CSS shadow, over a transcript scrolled beneath it', async (t) => {
  const { app } = await signedInApp(t);
  const { browser } = app;
  const calendarEventId = `e2e-${randomUUID()}`;
  await post('/__test/meeting-script', { calendarEventId, chunks: 40, speed: 60 });
  await openLivePage(browser, calendarEventId);
  await waitFor(() => browser.execute(() => document.querySelectorAll('[data-testid="transcript-line"]').length >= 40), { ms: WAIT_MS, what: 'the whole transcript' });
  await waitFor(() => browser.execute(() => document.querySelector('[data-shadow-box]')?.dataset.shadowBox === 'painted'), { what: 'the painted shadow' });
  // Lines beneath the dock and its shadow: scrolled up from the end by half the dock's height.
  // The pictures hold the dock and what lies around it (the pulsing looks elsewhere keep time).
  const size = await browser.execute(() => {
    const scroller = document.querySelector('[data-testid="transcript-scroll"]');
    const dock = document.querySelector('[data-testid="coach-dock"]').getBoundingClientRect();
    scroller.scrollTop = scroller.scrollHeight - scroller.clientHeight - 40 - dock.height / 2;
    const x = Math.max(0, Math.floor(dock.left) - 40);
    const y = Math.max(0, Math.floor(dock.top) - 40);
    return { x, y, width: Math.min(innerWidth, Math.ceil(dock.right) + 40) - x, height: Math.min(innerHeight, Math.ceil(dock.bottom) + 40) - y };
  });
  const dir = mkdtempSync(join(tmpdir(), 'vantiro-dock-shadow-'));
  t.after(() => rmSync(dir, { recursive: true, force: true }));
  const still = (name) => stillPicture(dir, name, (file) => pagePicture(browser, file, size));
  // The overlay scrollbar fades on its own time: out of the pictures (the view stays where it is).
  await browser.execute(() => (document.querySelector('[data-testid="transcript-scroll"]').style.overflowY = 'hidden'));
  const shadow = (rule) =>
    browser.execute((text) => {
      const css = document.getElementById('shadow-under-test') ?? document.head.appendChild(Object.assign(document.createElement('style'), { id: 'shadow-under-test' }));
      css.textContent = text;
    }, rule);
  for (const scheme of ['dark', 'light']) {
    await browser.execute((s) => document.documentElement.setAttribute('data-mantine-color-scheme', s), scheme);
    await shadow('');
    const painted = await still(`${scheme}-painted`);
    await shadow('[data-painted-shadow] { display: none } [data-shadow-box] { box-shadow: var(--mantine-shadow-lg) !important }');
    const cast = await still(`${scheme}-css`);
    // Both are drawn by the engine's one blur: a few pixels of the corners' edges are rounded
    // apart by a few levels, out of thousands that the shadow darkens.
    assert.equal(pixelsApart(painted, cast, 8), 0, `${scheme}: the painted shadow and the CSS shadow differ by more than 8 levels`);
    assert.ok(pixelsApart(painted, cast, 1) <= 30, `${scheme}: the painted shadow and the CSS shadow differ in ${pixelsApart(painted, cast, 1)} pixels`);
    // And the shadow is in the picture: without it, the window looks otherwise.
    await shadow('[data-painted-shadow] { display: none }');
    assert.ok(pixelsApart(painted, await still(`${scheme}-unshadowed`), 1) > 1000, `${scheme}: the window looks the same without the shadow`);
  }
});
