// The kit's stylesheet (@mantine/core/styles.css) split by component at build time, so that a
// page loads only the sections of the components its code holds.
//
// The whole file keeps its values (calc(Xrem * var(--mantine-scale)), which the theme's scale
// relies on) and its order: it is run through the page's CSS pipeline once, then cut into its
// base section (reset, global classes, variables) and one section per component. Each section
// becomes its own stylesheet "assets/kit-<rank>-<Component>-<hash>.css", <rank> being its place
// in the file. A chunk lists the sheets of the components whose class modules it holds: the
// page shell links those of the first screen, and a route's chunk brings its own in before its
// code runs (the module preloader). Kit sheets always stand in rank order and before the page's
// own stylesheets, wherever they are added, so the cascade is the whole file's.
import { readFileSync, readdirSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join } from 'node:path';
import postcss, { type ChildNode, type Root } from 'postcss';
import { preprocessCSS, transformWithEsbuild, type Plugin, type ResolvedConfig } from 'vite';

const KIT_IMPORT = /^@import\s+['"]@mantine\/core\/styles\.css['"];[ \t]*\n?/m;
const CLASS_MODULE = /[\\/]@mantine[\\/]core[\\/]esm[\\/].*\.module\.css\.mjs$/;
const KIT_CLASS = /\.(m_[0-9a-f]+)\b/g;
const PRELOAD_HELPER = '\0vite/preload-helper.js';
const PRELOAD_APPEND = 'document.head.appendChild(link);';

/** A stylesheet's name part for its place in the kit file: kit sheets sort by it. */
const rankName = (rank: number) => String(rank).padStart(3, '0');

// Placed in the module preloader: a kit sheet goes before the first of the page's own sheets
// (or a kit sheet of a later rank), every other sheet at the end as before.
export const PLACE_STYLESHEET = `
function __vtrPlaceStylesheet(link) {
  const rankOf = (href) => { const m = /\\/assets\\/kit-section-(\\d+)-[^/]*\\.css$/.exec(href); return m ? Number(m[1]) : -1; };
  const rank = rankOf(link.href);
  if (rank >= 0) {
    const own = new URL('/assets/', location.href).href;
    for (const other of document.querySelectorAll('link[rel="stylesheet"]')) {
      if (!other.href.startsWith(own)) continue;
      const r = rankOf(other.href);
      if (r < 0 || r > rank) { other.before(link); return; }
    }
  }
  document.head.appendChild(link);
}
`;

interface Section {
  component: string;
  rank: number;
  nodes: ChildNode[];
}

interface KitFile {
  /** Class name (m_…) -> component; keyframes name -> component. */
  owners: Map<string, string>;
  base: Section;
  components: Map<string, Section>;
}

const require = createRequire(import.meta.url);

function kitDir(): string {
  return dirname(require.resolve('@mantine/core/styles.css'));
}

/** Which component each class and keyframes name belongs to, from the per-component files. */
export function componentOwners(): Map<string, string> {
  const dir = join(kitDir(), 'styles');
  const owners = new Map<string, string>();
  for (const file of readdirSync(dir)) {
    if (!file.endsWith('.css') || file.endsWith('.layer.css')) continue;
    const component = file.slice(0, -'.css'.length);
    const root = postcss.parse(readFileSync(join(dir, file), 'utf8'));
    root.walkRules((rule) => {
      for (const m of rule.selector.matchAll(KIT_CLASS)) if (!owners.has(m[1])) owners.set(m[1], component);
    });
    root.walkAtRules('keyframes', (at) => {
      owners.set(at.params.trim(), component);
    });
  }
  return owners;
}

/** The component a top-level node of the whole file belongs to, or null (comments, base). */
function ownerOf(node: ChildNode, owners: Map<string, string>): string | null {
  if (node.type === 'comment') return null;
  if (node.type === 'atrule' && node.name === 'keyframes') return owners.get(node.params.trim()) ?? null;
  const selectors: string[] = [];
  if (node.type === 'rule') selectors.push(node.selector);
  else if (node.type === 'atrule') node.walkRules((r) => void selectors.push(r.selector));
  for (const s of selectors) {
    for (const m of s.matchAll(KIT_CLASS)) {
      const owner = owners.get(m[1]);
      if (!owner) throw new Error(`kit stylesheet: class ${m[1]} is in no component file`);
      return owner;
    }
  }
  return null;
}

/** Cuts the processed whole file into its base and its component sections, in file order. */
export function splitKit(root: Root, owners: Map<string, string>): KitFile {
  const base: Section = { component: 'base', rank: 0, nodes: [] };
  const components = new Map<string, Section>();
  let current = base;
  let rank = 0;
  root.each((node) => {
    const owner = ownerOf(node, owners);
    if (owner && owner !== current.component) {
      if (components.has(owner)) throw new Error(`kit stylesheet: the section of ${owner} is not in one piece`);
      current = { component: owner, rank: ++rank, nodes: [] };
      components.set(owner, current);
    } else if (!owner && node.type !== 'comment' && current !== base) {
      throw new Error(`kit stylesheet: a rule outside the base belongs to no component: ${node.toString().slice(0, 80)}`);
    }
    if (node.type !== 'comment') current.nodes.push(node);
  });
  return { owners, base, components };
}

/** The components whose classes a class module (X.module.css.mjs) exports. */
function componentsOfClassModule(code: string, owners: Map<string, string>): Set<string> {
  const out = new Set<string>();
  for (const m of code.matchAll(/"(m_[0-9a-f]+)"/g)) {
    const owner = owners.get(m[1]);
    if (owner) out.add(owner);
  }
  return out;
}

export function kitStyles(): Plugin {
  let config: ResolvedConfig;
  let kit: KitFile;
  // Component -> its emitted sheet's file name, once emitted.
  const emitted = new Map<string, string>();

  return {
    name: 'vantiro-kit-styles',
    apply: 'build',
    enforce: 'pre',
    configResolved(resolved) {
      config = resolved;
      emitted.clear();
    },
    async buildStart() {
      emitted.clear();
      const path = require.resolve('@mantine/core/styles.css');
      const processed = await preprocessCSS(readFileSync(path, 'utf8'), path, config);
      kit = splitKit(postcss.parse(processed.code), componentOwners());
    },
    transform(code, id) {
      // The page's stylesheet names the whole kit file for development and tests; the build
      // links its sections instead.
      if (!/[\\/]src[\\/]styles[\\/]index\.css$/.test(id)) return null;
      if (!KIT_IMPORT.test(code)) throw new Error('kit stylesheet: src/styles/index.css no longer imports @mantine/core/styles.css');
      return { code: code.replace(KIT_IMPORT, ''), map: null };
    },
    async renderChunk(_code, chunk) {
      const needed: Section[] = chunk.isEntry ? [kit.base] : [];
      for (const id of chunk.moduleIds) {
        if (!CLASS_MODULE.test(id)) continue;
        for (const component of componentsOfClassModule(readFileSync(id, 'utf8'), kit.owners)) {
          const section = kit.components.get(component);
          if (section) needed.push(section);
        }
      }
      if (needed.length === 0) return null;
      const files: [number, string][] = [];
      for (const section of needed) {
        let file = emitted.get(section.component);
        if (!file) {
          const css = section.nodes.map((n) => n.toString()).join('\n');
          const { code } = await transformWithEsbuild(css, `kit-${section.component}.css`, {
            loader: 'css',
            minify: true,
            target: config.build.cssTarget || undefined,
          });
          const ref = this.emitFile({ type: 'asset', name: `kit-section-${rankName(section.rank)}-${section.component}.css`, source: code });
          file = this.getFileName(ref);
          emitted.set(section.component, file);
        }
        files.push([section.rank, file]);
      }
      // The chunk's kit sheets first, in rank order, then its own stylesheet.
      const css = chunk.viteMetadata!.importedCss;
      const own = [...css];
      css.clear();
      for (const [, file] of files.sort((a, b) => a[0] - b[0])) css.add(file);
      for (const file of own) css.add(file);
      return null;
    },
  };
}

/** The module preloader places kit sheets by rank, before the page's own stylesheets. */
export function kitStylesheetPlacement(): Plugin {
  return {
    name: 'vantiro-kit-stylesheet-placement',
    apply: 'build',
    transform(code, id) {
      if (id !== PRELOAD_HELPER) return null;
      const at = code.indexOf(PRELOAD_APPEND);
      if (at < 0 || code.indexOf(PRELOAD_APPEND, at + 1) >= 0)
        throw new Error('kit stylesheet: the module preloader no longer adds stylesheets as expected');
      return { code: code.replace(PRELOAD_APPEND, '__vtrPlaceStylesheet(link);') + PLACE_STYLESHEET, map: null };
    },
  };
}
