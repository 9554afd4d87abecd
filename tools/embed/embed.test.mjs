// node --test tools/embed
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createHash, randomBytes } from 'node:crypto';
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { brotliDecompressSync } from 'node:zlib';
import { brotliStored } from './embed.mjs';

const embed = new URL('./embed.mjs', import.meta.url).pathname;
const hash = (b) => `'sha256-${createHash('sha256').update(b).digest('base64')}'`;

test('stored brotli streams decode to the input, 4 bytes longer below 64 KiB', () => {
  for (const n of [0, 1, 35890, 65536, 65537, (1 << 24) + 3]) {
    const data = randomBytes(n);
    const packed = brotliStored(data);
    assert.ok(brotliDecompressSync(packed).equals(data), `size ${n}`);
    if (n > 0 && n <= 65536) assert.equal(packed.length, n + 4);
  }
});

test('the table lists every file in byte order and carries the bundle and chunk hashes', () => {
  const dist = mkdtempSync(join(tmpdir(), 'embed-'));
  try {
    mkdirSync(join(dist, 'assets'));
    mkdirSync(join(dist, '.vite'));
    const bundle = Buffer.from('import("./chunk-b.js");');
    const chunk = Buffer.from('export const onOpenUrl = 1;');
    const png = randomBytes(1000);
    writeFileSync(join(dist, 'index.html'), '<!doctype html>');
    writeFileSync(join(dist, 'assets', 'index-a.js'), bundle);
    writeFileSync(join(dist, 'assets', 'chunk-b.js'), chunk);
    writeFileSync(join(dist, 'assets', 'coach.png'), png);
    writeFileSync(
      join(dist, '.vite', 'manifest.json'),
      JSON.stringify({
        'index.html': { file: 'assets/index-a.js', isEntry: true, dynamicImports: ['src/platform/deepLink.ts'] },
        'src/platform/deepLink.ts': { file: 'assets/chunk-b.js', src: 'src/platform/deepLink.ts', isDynamicEntry: true },
      }),
    );
    const out = join(dist, 'table.cpp');
    execFileSync(process.execPath, [embed, '--dist', dist, '--out', out], { stdio: 'pipe' });
    const text = readFileSync(out, 'utf8');
    const paths = [...text.matchAll(/^ {2}\{"([^"]+)", kData/gm)].map((m) => m[1]);
    assert.deepEqual(paths, ['/assets/chunk-b.js', '/assets/coach.png', '/assets/index-a.js', '/index.html']);
    assert.ok(text.includes(`{${JSON.stringify(hash(bundle))}, ${JSON.stringify(hash(chunk))}}`));
    assert.ok(text.includes(`// /assets/coach.png: 1000 bytes, 1004 stored`));
    assert.ok(!text.includes('manifest'));
  } finally {
    rmSync(dist, { recursive: true, force: true });
  }
});
