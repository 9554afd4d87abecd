import { openUrl } from '../../platform/opener';

// Schemes the shell's opener accepts; everything else (script, data, file, relative) is not a link.
const ALLOWED_SCHEMES = new Set(['http', 'https', 'mailto', 'tel']);

/** The address when a link may open it in the default browser, else null. */
export function safeLinkHref(href: string): string | null {
  // Browsers drop control characters inside URLs ("java\tscript:"); refuse any.
  if (/[\u0000-\u001f\u007f-\u009f\u2028\u2029]/.test(href)) return null;
  const scheme = /^([a-zA-Z][a-zA-Z0-9+.-]*):/.exec(href);
  if (!scheme || !ALLOWED_SCHEMES.has(scheme[1].toLowerCase())) return null;
  return href;
}

/** Opens an address in the default browser through the shell's opener. */
export function openExternalUrl(url: string): Promise<void> {
  return openUrl(url);
}
