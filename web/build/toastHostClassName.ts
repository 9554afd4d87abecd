// The kit's toast host (@mantine/notifications) reads one class name off the scroll lock,
// RemoveScroll.classNames.fullWidth, and that import alone puts the whole scroll-lock library
// (react-remove-scroll and its helpers, about 10 KB) into the first screen, which shows no
// dialog. The build writes the class name in instead; dialogs still bring the scroll lock with
// their own chunks.
import { createRequire } from 'node:module';
import type { Plugin } from 'vite';

const TOAST_HOST = /[\\/]@mantine[\\/]notifications[\\/]esm[\\/]Notifications\.mjs$/;
const USE = /\bRemoveScroll\.classNames\.fullWidth\b/g;
const IMPORTED = /(import\s*\{[^}]*?),\s*RemoveScroll\s*(\}\s*from\s*['"]@mantine\/core['"])/;

/** The class name as the scroll lock defines it (resolved from the kit, as the page resolves it). */
export function fullWidthClassName(): string {
  const fromKit = createRequire(createRequire(import.meta.url).resolve('@mantine/core'));
  const { RemoveScroll } = fromKit('react-remove-scroll') as { RemoveScroll: { classNames: { fullWidth: string } } };
  return RemoveScroll.classNames.fullWidth;
}

/** The toast host's module with the class name in place of its scroll-lock import. */
export function rewriteToastHost(code: string, className: string): string {
  if (!IMPORTED.test(code) || !code.match(USE)) {
    throw new Error('toast host: RemoveScroll is no longer imported as expected; look at web/build/toastHostClassName.ts again');
  }
  const out = code.replace(IMPORTED, '$1 $2').replace(USE, JSON.stringify(className));
  if (/\bRemoveScroll\b/.test(out)) throw new Error('toast host: RemoveScroll is used for more than its class name');
  return out;
}

export function toastHostClassName(): Plugin {
  let className = '';
  return {
    name: 'vantiro-toast-host-class-name',
    apply: 'build',
    buildStart() {
      className = fullWidthClassName();
    },
    transform(code, id) {
      if (!TOAST_HOST.test(id)) return null;
      return { code: rewriteToastHost(code, className), map: null };
    },
  };
}
