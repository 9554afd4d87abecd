// The sign-in card as static markup (src/auth/signInCardMarkup.tsx): the build renders it with
// the page's own components, once per language, into an asset of its own that the shell's
// script reads through the module "virtual:sign-in-copies" (its URL; null in development), so
// that the first screen can show before the application's code has been fetched. The page shell
// links the stylesheets of the application's chunk, which the shell's script loads at once: the
// copy is drawn whole from the start.
import { createServer, type Plugin } from 'vite';
import type { OutputBundle, OutputChunk } from 'rollup';

export const COPIES_MODULE = 'virtual:sign-in-copies';
const RESOLVED = `\0${COPIES_MODULE}`;
const MARKUP_MODULE = '/src/auth/signInCardMarkup.tsx';
const APPLICATION_MODULE = '/src/main.tsx';
const STYLE_LINK = /[ \t]*<link\b[^>]*\brel="stylesheet"[^>]*\bhref="(\/assets\/[^"]+)"[^>]*>[ \t]*\n?/g;
const KIT_RANK = /\/assets\/kit-section-(\d+)-/;

async function renderCopies(root: string): Promise<string> {
  const server = await createServer({
    root,
    configFile: false,
    logLevel: 'error',
    appType: 'custom',
    server: { middlewareMode: true, hmr: false, ws: false },
  });
  try {
    const module = await server.ssrLoadModule(MARKUP_MODULE);
    return module.signInTemplates(await module.renderSignInCards());
  } finally {
    await server.close();
  }
}

/** The stylesheets `chunk` brings in before it runs: its static imports', then its own. */
function stylesheetsOf(chunk: OutputChunk, bundle: OutputBundle, seen = new Set<string>()): string[] {
  if (seen.has(chunk.fileName)) return [];
  seen.add(chunk.fileName);
  const out: string[] = [];
  for (const name of chunk.imports) {
    const imported = bundle[name];
    if (imported?.type === 'chunk') out.push(...stylesheetsOf(imported, bundle, seen));
  }
  out.push(...(chunk.viteMetadata?.importedCss ?? []));
  return out;
}

/**
 * `html` with `files` linked too: the shell's stylesheets once each, the kit's sections first in
 * rank order, then the page's own in the order met.
 */
export function linkStylesheets(html: string, files: string[]): string {
  const hrefs = [...new Set([...[...html.matchAll(STYLE_LINK)].map((m) => m[1]), ...files.map((f) => `/${f}`)])];
  const rank = (href: string) => Number(KIT_RANK.exec(href)?.[1] ?? Infinity);
  const ordered = hrefs.map((href, i) => ({ href, i })).sort((a, b) => rank(a.href) - rank(b.href) || a.i - b.i);
  const first = html.search(STYLE_LINK);
  const rest = html.replace(STYLE_LINK, '');
  const at = first >= 0 ? first : rest.indexOf('</head>');
  if (at < 0) throw new Error('static first screen: the page shell has no </head>');
  const links = ordered.map(({ href }) => `    <link rel="stylesheet" crossorigin href="${href}">\n`).join('');
  return rest.slice(0, at) + links + rest.slice(at);
}

export function staticFirstScreen(): Plugin {
  let root = process.cwd();
  let building = false;
  return {
    name: 'vantiro-static-first-screen',
    configResolved(config) {
      root = config.root;
      building = config.command === 'build' && !config.build.ssr;
    },
    resolveId(id) {
      return id === COPIES_MODULE ? RESOLVED : null;
    },
    async load(id) {
      if (id !== RESOLVED) return null;
      if (!building) return 'export default null;';
      const ref = this.emitFile({ type: 'asset', name: 'sign-in-copies.html', source: await renderCopies(root) });
      return `export default import.meta.ROLLUP_FILE_URL_${ref};`;
    },
    transformIndexHtml: {
      order: 'post',
      handler(html, ctx) {
        if (!ctx.bundle) return html;
        const application = Object.values(ctx.bundle).find(
          (c): c is OutputChunk => c.type === 'chunk' && c.isDynamicEntry && c.moduleIds.some((id) => id.endsWith(APPLICATION_MODULE)),
        );
        if (!application) throw new Error(`static first screen: no chunk of ${APPLICATION_MODULE} is loaded by the shell`);
        return linkStylesheets(html, stylesheetsOf(application, ctx.bundle));
      },
    },
  };
}
