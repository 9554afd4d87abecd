// Deep links of the URL scheme: vantiro://live/<calendarEventId>[rest] -> /live/<calendarEventId>[rest].
import { useEffect } from 'react';
import type { NavigateFunction } from 'react-router';
import type { UnlistenFn } from '../platform/bridge';

export const DEEP_LINK_PATTERN = /^vantiro(?:-[a-z]+)?:\/\/live\/([^?#]+)(.*)$/;

/** The live-page path of the first URL in the list that is a deep link, or null. */
export function deepLinkPath(urls: unknown): string | null {
  if (!Array.isArray(urls)) return null;
  for (const url of urls) {
    if (typeof url !== 'string') continue;
    const m = DEEP_LINK_PATTERN.exec(url);
    if (m) return `/live/${m[1]}${m[2]}`;
  }
  return null;
}

/** Follows deep links that arrive while mounted. */
export function useDeepLinkNavigation(navigate: NavigateFunction): void {
  useEffect(() => {
    let ended = false;
    let unlisten: UnlistenFn | null = null;
    import('../platform/deepLink')
      .then(({ onOpenUrl }) =>
        onOpenUrl((urls: string[]) => {
          const path = deepLinkPath(urls);
          if (path) navigate(path);
        }),
      )
      .then((stop) => {
        if (ended) stop();
        else unlisten = stop;
      })
      .catch(() => {
        // Without the deep-link module, deep links are not followed.
      });
    return () => {
      ended = true;
      unlisten?.();
    };
  }, [navigate]);
}
