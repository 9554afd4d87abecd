#!/usr/bin/env node
// Reads the translation tables from a markdown document and writes the English resource
// file; the rows of the other languages are printed for their resource files.
//
//   node src/i18n/extract.mjs <document.md> [outDir=src/i18n]
//
// English texts come from the "Under <path>:" groups of "- `leaf`: "text"" lines; texts of the
// other languages from the table whose header row is "| key | es | it | el | pt |".
import { readFileSync, writeFileSync, mkdirSync } from 'node:fs';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';

const LANGS = ['es', 'it', 'el', 'pt'];
// Leaves the document describes instead of quoting get this English text.
const DESCRIBED = { 'liveSession.summary.share.externalPlaceholder': 'alex.morgan@company.com' };
// Texts the page needs that the document does not list, kept when the file is written again.
const ADDED = { 'auth.storeFailed': 'Could not save your sign-in: {error}' };

const [source, outArg] = process.argv.slice(2);
if (!source) {
  console.error('usage: extract.mjs <document.md> [outDir]');
  process.exit(2);
}
const outDir = outArg ?? dirname(fileURLToPath(import.meta.url));
const lines = readFileSync(source, 'utf8').split('\n');

const english = {};
const order = [];
const rows = {};
let group = null;
let inTable = false;
for (const line of lines) {
  const under = /^Under ([A-Za-z0-9_.]+):\s*$/.exec(line);
  if (under) {
    group = under[1];
    continue;
  }
  const item = group && /^- `([A-Za-z0-9_]+)`: (.*)$/.exec(line);
  if (item) {
    const key = `${group}.${item[1]}`;
    const raw = item[2].trim();
    let text;
    if (raw.startsWith('"') && raw.endsWith('"')) text = raw.slice(1, -1);
    else if (key in DESCRIBED) text = DESCRIBED[key];
    else throw new Error(`unquoted text for ${key}: ${raw}`);
    if (key in english) throw new Error(`duplicate key ${key}`);
    english[key] = text;
    order.push(key);
    continue;
  }
  // Any other non-blank line ends a group.
  if (line.trim() !== '') group = null;
  if (/^\| key \| es \| it \| el \| pt \|\s*$/.test(line)) {
    inTable = true;
    continue;
  }
  if (inTable) {
    if (!line.startsWith('|')) {
      inTable = false;
      continue;
    }
    if (/^\|[-| ]+\|$/.test(line)) continue;
    const cells = line.split(' | ').map((c) => c.replace(/^\| ?/, '').replace(/ ?\|$/, '').trim());
    const [key, ...texts] = cells;
    if (texts.length !== LANGS.length) throw new Error(`bad row for ${key}`);
    rows[key] = Object.fromEntries(LANGS.map((l, i) => [l, texts[i].replace(/^"/, '').replace(/"$/, '')]));
  }
}

function nest(flat) {
  const tree = {};
  for (const [key, text] of Object.entries(flat)) {
    const parts = key.split('.');
    let node = tree;
    for (const p of parts.slice(0, -1)) node = node[p] ??= {};
    node[parts.at(-1)] = text;
  }
  return tree;
}

for (const [key, text] of Object.entries(ADDED)) if (!(key in english)) english[key] = text;
mkdirSync(join(outDir, 'locales'), { recursive: true });
writeFileSync(join(outDir, 'locales', 'en.json'), JSON.stringify(nest(english), null, 2) + '\n');
console.log(JSON.stringify(rows, null, 2));
console.log(`${order.length} keys, ${Object.keys(rows).length} rows of other languages`);
