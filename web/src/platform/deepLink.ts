// URLs of the app's scheme, as the shell hands them to the pages. Loaded on demand
// (dynamic import), so it ships as its own small chunk.
import type { UnlistenFn } from './bridge';
import { listen } from './events';

export const DEEP_LINK_EVENT = 'deep-link://new-url';

/** Calls `handler` with the URLs of each delivery (a list of URL strings). */
export function onOpenUrl(handler: (urls: string[]) => void): Promise<UnlistenFn> {
  return listen<unknown>(DEEP_LINK_EVENT, (e) => {
    const urls = Array.isArray(e.payload) ? e.payload.filter((u): u is string => typeof u === 'string') : [];
    handler(urls);
  });
}
