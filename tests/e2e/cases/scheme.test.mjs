// The page scheme: paths that name no asset are answered with the page shell.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { launchApp, waitForPage } from '../lib/app.mjs';

test('/widget/abc and /live/abc are served index.html and keep their path', async (t) => {
  const app = await launchApp(t);
  const { browser } = app;
  await waitForPage(browser);
  const shell = await browser.executeAsync((done) => {
    fetch('/index.html').then((r) => r.text()).then(done, (e) => done(`error: ${e}`));
  });
  assert.match(shell, /^<!doctype html>/);
  assert.match(shell, /<body>\s*<div id="root"><\/div>\s*<\/body>/);

  for (const path of ['/widget/abc', '/live/abc']) {
    await browser.url(app.url(path));
    await waitForPage(browser);
    // The document's own URL: the page's router may move a signed-out user on afterwards.
    const page = await browser.execute(() => ({
      origin: location.origin,
      path: new URL(performance.getEntriesByType('navigation')[0].name).pathname,
      title: document.title,
      root: document.getElementById('root') !== null,
    }));
    assert.deepEqual(page, { origin: 'vtr://app', path, title: 'Vantiro', root: true });
    const served = await browser.executeAsync((p, done) => {
      fetch(p).then((r) => r.text()).then(done, (e) => done(`error: ${e}`));
    }, path);
    assert.equal(served, shell, path);
  }
});
