// Installs the real transport from the shell's hand-over. The shell's document-start
// script leaves `window.__vtrShell` ({label, transparent, invoke, onEvent}) on the app's own pages;
// it is taken and deleted when this module loads, before the page's other code runs.
import { getTransport, setTransport, type ShellTransport } from './transport';

const HANDOVER = '__vtrShell';

interface Handover {
  label?: unknown;
  transparent?: unknown;
  invoke?: unknown;
  onEvent?: unknown;
}

function errorText(e: unknown): string {
  if (typeof e === 'string') return e;
  if (e instanceof Error) return e.message;
  return String(e);
}

/** Takes the hand-over from `target` (removing it), or null when there is none. */
export function takeShellHandover(target: object = window): ShellTransport | null {
  const holder = target as Record<string, unknown>;
  if (!(HANDOVER in holder)) return null;
  const h = holder[HANDOVER] as Handover | null;
  try {
    delete holder[HANDOVER];
  } catch {
    // not configurable: nothing more to do
  }
  if (!h || typeof h.invoke !== 'function' || typeof h.onEvent !== 'function') return null;
  const invoke = h.invoke as (cmd: string, args: unknown) => Promise<unknown>;
  const onEvent = h.onEvent as (sink: (event: string, payload: unknown) => void) => void;
  return {
    label: typeof h.label === 'string' ? h.label : null,
    transparent: h.transparent === true,
    invoke: (cmd, args) =>
      invoke(cmd, args).catch((e: unknown) => {
        throw errorText(e);
      }),
    onEvent: (sink) => onEvent(sink),
  };
}

/** Installs the shell's transport unless one is installed already. True when one is. */
export function installShellTransport(target: object = window): boolean {
  if (getTransport()) return true;
  const t = takeShellHandover(target);
  if (t) setTransport(t);
  return t !== null;
}

if (typeof window !== 'undefined') installShellTransport();
