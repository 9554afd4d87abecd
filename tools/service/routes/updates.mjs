// The update feed and its packages (/desktop/latest.json, /desktop/packages/<file>), served from
// folders written by tools/release.sh. By default the feed offers nothing newer than any build.
//
// Test control: POST /__test/updates {mode, release?, packageOf?}
//   "none"           a feed whose version is 0.0.0 (no update)
//   "update"         the feed of `release` (an older release makes it an older version)
//   "bad-signature"  that feed, the package with one byte changed
//   "truncated"      that feed, the package cut off halfway (the connection closes)
//   "other-version"  that feed, with the package and signature of the release `packageOf`
//   "fail"           the feed answers 500
// GET /__test/updates: the mode and the requests seen {feed, packages: [{file, range}]}.
import { createReadStream, readFileSync, statSync } from 'node:fs';
import { basename, join } from 'node:path';
import { badRequest, HttpError, readJson, sendJson } from '../router.mjs';

const MODES = new Set(['none', 'update', 'bad-signature', 'truncated', 'other-version', 'fail']);

function readRelease(dir) {
  let feed;
  try {
    feed = JSON.parse(readFileSync(join(dir, 'latest.json'), 'utf8'));
  } catch (e) {
    throw badRequest(`no release in ${dir}: ${e.message}`);
  }
  const platform = Object.keys(feed.platforms ?? {})[0];
  const entry = feed.platforms[platform];
  const file = basename(new URL(entry.url).pathname);
  return { dir, feed, platform, file, signature: entry.signature };
}

export function register(router, state) {
  state.updates = { mode: 'none', release: null, packageOf: null, seen: { feed: 0, packages: [] } };

  router.post('/__test/updates', async (req, res) => {
    const body = await readJson(req);
    if (!MODES.has(body?.mode)) throw badRequest(`mode must be one of ${[...MODES].join(', ')}`);
    const needsRelease = body.mode !== 'none' && body.mode !== 'fail';
    const release = needsRelease ? readRelease(String(body.release ?? '')) : null;
    const packageOf = body.mode === 'other-version' ? readRelease(String(body.packageOf ?? '')) : null;
    state.updates = { mode: body.mode, release, packageOf, seen: { feed: 0, packages: [] } };
    sendJson(res, 200, { mode: body.mode });
  });

  router.get('/__test/updates', (req, res) => {
    sendJson(res, 200, { mode: state.updates.mode, seen: state.updates.seen });
  });

  router.get('/desktop/latest.json', (req, res) => {
    const u = state.updates;
    u.seen.feed += 1;
    if (u.mode === 'fail') return sendJson(res, 500, { message: 'the feed is unavailable' });
    if (u.mode === 'none') return sendJson(res, 200, { version: '0.0.0', notes: '', date: new Date(0).toISOString(), platforms: {} });
    const { feed, platform, file } = u.release;
    const origin = `http://${req.headers.host}`;
    const signature = u.mode === 'other-version' ? u.packageOf.signature : u.release.signature;
    sendJson(res, 200, { ...feed, platforms: { [platform]: { url: `${origin}/desktop/packages/${encodeURIComponent(file)}`, signature } } });
  });

  router.get('/desktop/packages/:file', (req, res, { params }) => {
    const u = state.updates;
    const range = req.headers.range ?? null;
    u.seen.packages.push({ file: params.file, range });
    if (!u.release || params.file !== u.release.file) throw new HttpError(404, `no package ${params.file}`);
    const source = u.mode === 'other-version' ? u.packageOf : u.release;
    const path = join(source.dir, source.file);
    const size = statSync(path).size;
    const from = Number(/^bytes=(\d+)-$/.exec(range ?? '')?.[1] ?? 0);
    if (from >= size && from > 0) {
      res.writeHead(416, { 'Content-Range': `bytes */${size}`, 'Content-Length': 0 });
      return res.end();
    }
    const headers = { 'Content-Type': 'application/gzip', 'Content-Length': size - from, 'Accept-Ranges': 'bytes' };
    if (from > 0) headers['Content-Range'] = `bytes ${from}-${size - 1}/${size}`;
    res.writeHead(from > 0 ? 206 : 200, headers);
    if (u.mode === 'bad-signature') {
      const bytes = readFileSync(path).subarray(from);
      const i = Math.floor(size / 2) - from;
      if (i >= 0 && i < bytes.length) bytes[i] ^= 0x01;
      return res.end(bytes);
    }
    if (u.mode === 'truncated') {
      // Half the body, then the connection ends: the client sees a cut download.
      const half = Math.max(0, Math.floor(size / 2) - from);
      res.write(readFileSync(path).subarray(from, from + half), () => res.destroy());
      return;
    }
    createReadStream(path, { start: from }).pipe(res);
  });
}
