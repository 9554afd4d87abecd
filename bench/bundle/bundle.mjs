// See bench/bundle/run.sh. The page's JS and CSS as shipped (raw bytes): the total, and what
// the first screen (the sign-in page) loads: the entry chunk (the shell's script), the chunks it
// imports, statically or at once (the page's code, which it imports as soon as it has shown
// the first screen), and their stylesheets, read from Vite's manifest.
import { readFileSync, readdirSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { note, row } from '../lib/measure.mjs';

const dist = process.argv[2];
const manifest = JSON.parse(readFileSync(join(dist, '.vite', 'manifest.json'), 'utf8'));
const size = (file) => statSync(join(dist, file)).size;

const shipped = [];
const walk = (dir, rel = '') => {
  for (const name of readdirSync(join(dist, rel))) {
    if (name.startsWith('.')) continue;
    const path = rel ? `${rel}/${name}` : name;
    if (statSync(join(dist, path)).isDirectory()) walk(dir, path);
    else if (/\.(js|css)$/.test(name)) shipped.push(path);
  }
};
walk(dist);
const total = shipped.reduce((n, f) => n + size(f), 0);

const entries = Object.entries(manifest).filter(([, c]) => c.isEntry);
if (entries.length !== 1) throw new Error(`expected one entry chunk, found ${entries.length}`);
const first = new Set();
const visit = (key) => {
  const chunk = manifest[key];
  if (!chunk || first.has(chunk.file)) return;
  first.add(chunk.file);
  for (const css of chunk.css ?? []) first.add(css);
  for (const k of chunk.imports ?? []) visit(k);
};
visit(entries[0][0]);
for (const k of manifest[entries[0][0]].dynamicImports ?? []) visit(k);
const firstBytes = [...first].reduce((n, f) => n + size(f), 0);

const kb = (n) => n / 1000;
for (const f of shipped.sort((a, b) => size(b) - size(a))) note(`${(size(f) / 1000).toFixed(1).padStart(8)} KB ${first.has(f) ? 'first screen' : 'on demand   '} ${f}`);
row('page bundle: JS+CSS, total (KB raw)', [kb(total)]);
row('page bundle: JS+CSS, first screen (KB raw)', [kb(firstBytes)]);
