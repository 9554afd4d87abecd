// A shell event subscription owned by an effect: ended when the effect is cleaned up, also when
// the shell confirms it only afterwards.
import { listen } from '../platform/events';

export function subscribe<T>(event: string, handler: (payload: T) => void, onError?: (error: unknown) => void): () => void {
  let unlisten: (() => void) | null = null;
  let ended = false;
  listen<T>(event, ({ payload }) => {
    if (!ended) handler(payload);
  }).then(
    (fn) => {
      if (ended) fn();
      else unlisten = fn;
    },
    (e) => onError?.(e),
  );
  return () => {
    ended = true;
    unlisten?.();
  };
}
