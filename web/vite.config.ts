/// <reference types="vitest" />
import { defineConfig, type Plugin } from 'vite';
import react from '@vitejs/plugin-react';
import { kitStyles, kitStylesheetPlacement } from './build/kitStyles';
import { staticFirstScreen } from './build/staticFirstScreen';
import { toastHostClassName } from './build/toastHostClassName';

// The built page shell keeps a fixed head: the font links, then the bundle as a module
// script, then the stylesheet, both with anonymous cross-origin mode.
function pageShellOrder(): Plugin {
  const bundleTag = /[ \t]*<script\b[^>]*\btype="module"[^>]*\bsrc="\/assets\/[^"]+"[^>]*><\/script>[ \t]*\n?/g;
  const styleTag = /[ \t]*<link\b[^>]*\brel="stylesheet"[^>]*\bhref="\/assets\/[^"]+"[^>]*>[ \t]*\n?/g;
  const withCrossorigin = (tag: string) => (/\bcrossorigin\b/.test(tag) ? tag : tag.replace(/^<(\w+)/, '<$1 crossorigin'));
  return {
    name: 'vantiro-page-shell-order',
    apply: 'build',
    transformIndexHtml: {
      order: 'post',
      handler(html) {
        const scripts = (html.match(bundleTag) ?? []).map((t) => withCrossorigin(t.trim()));
        const styles = (html.match(styleTag) ?? []).map((t) => withCrossorigin(t.trim()));
        const rest = html.replace(bundleTag, '').replace(styleTag, '');
        const anchor = rest.match(/<link\b[^>]*fonts\.googleapis\.com\/css2[^>]*>\n?/);
        if (!anchor || anchor.index === undefined) throw new Error('page shell: font stylesheet link missing');
        const at = anchor.index + anchor[0].length;
        const indent = '    ';
        const inserted = [...scripts, ...styles].map((t) => `${indent}${t}\n`).join('');
        return rest.slice(0, at) + inserted + rest.slice(at);
      },
    },
  };
}

// Service origins and keys are build settings: CMake hands them in as VITE_* variables.
export default defineConfig({
  plugins: [react(), toastHostClassName(), kitStyles(), kitStylesheetPlacement(), staticFirstScreen(), pageShellOrder()],
  clearScreen: false,
  server: { port: 1420, strictPort: true },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    assetsInlineLimit: 0,
    chunkSizeWarningLimit: 4096,
    // Read by tools/embed to find the bundle and the dynamically imported chunk; not embedded.
    manifest: true,
  },
  test: {
    environment: 'jsdom',
    globals: true,
    setupFiles: ['./src/testing/setup.ts'],
    include: ['src/**/*.test.{ts,tsx}', 'build/**/*.test.ts'],
    css: false,
    // Kit and page renders in jsdom are CPU-bound and take several times longer on a loaded
    // machine; these limits only catch a hung test. Waits for the page (findBy*, waitFor)
    // share one default in src/testing/setup.ts.
    testTimeout: 60_000,
    hookTimeout: 60_000,
    // Bundle the ICU plug-in in tests so it gets the ES build of its message formatter.
    server: { deps: { inline: ['i18next-icu'] } },
  },
});
