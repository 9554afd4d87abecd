// Shell events: native emits and page emits, delivered to the pages of every window.
import { getTransport } from './transport';
import { invoke, type EventHandler, type UnlistenFn } from './bridge';

type Sink = (payload: unknown) => void;
const handlers = new Map<string, Set<Sink>>();
let attached: unknown = null;

function attach(): void {
  const t = getTransport();
  if (!t || attached === t) return;
  attached = t;
  t.onEvent((event, payload) => {
    const set = handlers.get(event);
    if (!set) return;
    for (const h of [...set]) {
      try {
        h(payload);
      } catch (e) {
        console.error(`[shell] listener of ${event} failed`, e);
      }
    }
  });
}

/**
 * Listens to an event from any source. Resolves, once the shell confirmed the
 * registration, to the function that removes the listener.
 */
export async function listen<T>(event: string, handler: EventHandler<T>): Promise<UnlistenFn> {
  attach();
  const sink: Sink = (payload) => handler({ event, payload: payload as T });
  let set = handlers.get(event);
  if (!set) handlers.set(event, (set = new Set()));
  set.add(sink);
  try {
    await invoke('plugin:event|listen', { event });
  } catch (e) {
    set.delete(sink);
    throw e;
  }
  let done = false;
  return () => {
    if (done) return;
    done = true;
    const s = handlers.get(event);
    s?.delete(sink);
    if (s && s.size === 0) {
      handlers.delete(event);
      invoke('plugin:event|unlisten', { event }).catch(() => {});
    }
  };
}

/** Emits an event to the pages of every window. */
export async function emit(event: string, payload: unknown = null): Promise<void> {
  await invoke('plugin:event|emit', { event, payload });
}

/** Test hook: forget every listener (a fresh page). */
export function resetListenersForTests(): void {
  handlers.clear();
  attached = null;
}
