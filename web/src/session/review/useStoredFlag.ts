// A boolean view preference in local storage (JSON true/false); every user of one key sees a
// change at once.
import { useCallback, useSyncExternalStore } from 'react';

export const TIMELINE_OPEN_KEY = 'vantiro.review.timeline.open';
export const BIGGEST_GAP_OPEN_KEY = 'vantiro.review.biggest-gap.open';

const listeners = new Map<string, Set<() => void>>();

export function readStoredFlag(key: string, fallback: boolean): boolean {
  try {
    const raw = window.localStorage.getItem(key);
    if (raw === null) return fallback;
    const value: unknown = JSON.parse(raw);
    return typeof value === 'boolean' ? value : fallback;
  } catch {
    return fallback;
  }
}

function writeStoredFlag(key: string, value: boolean) {
  try {
    window.localStorage.setItem(key, JSON.stringify(value));
  } catch {
    // kept for this page's life only
    memory.set(key, value);
  }
  listeners.get(key)?.forEach((fn) => fn());
}

const memory = new Map<string, boolean>();

export function useStoredFlag(key: string, fallback = true): [boolean, (value: boolean) => void] {
  const subscribe = useCallback(
    (fn: () => void) => {
      let set = listeners.get(key);
      if (!set) listeners.set(key, (set = new Set()));
      set.add(fn);
      return () => set.delete(fn);
    },
    [key],
  );
  const value = useSyncExternalStore(subscribe, () => memory.get(key) ?? readStoredFlag(key, fallback));
  const set = useCallback((v: boolean) => writeStoredFlag(key, v), [key]);
  return [value, set];
}
