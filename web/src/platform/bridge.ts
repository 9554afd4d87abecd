// The page's only client of the native bridge. No other module talks to the shell.
import './shellTransport';
import { getTransport, setTransport, type ShellTransport } from './transport';

export type UnlistenFn = () => void;
export interface ShellEvent<T> {
  event: string;
  payload: T;
}
export type EventHandler<T> = (event: ShellEvent<T>) => void;

/** Invokes a native command. Rejects with the error string the native side answered. */
export async function invoke<T = unknown>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  const t = getTransport();
  if (!t) throw 'shell bridge not available';
  try {
    return (await t.invoke(cmd, args)) as T;
  } catch (e) {
    throw e instanceof Error ? e.message : String(e);
  }
}

/** The label of the window this page runs in, or null when it cannot be read. */
export function windowLabel(): string | null {
  return getTransport()?.label ?? null;
}

/**
 * True when the window shows what lies behind it where the page paints nothing: a transparent
 * window on a screen with a compositing manager. Otherwise the window is opaque.
 */
export function windowIsTransparent(): boolean {
  return getTransport()?.transparent === true;
}

export function shellAvailable(): boolean {
  return getTransport() !== null;
}

export { setTransport, type ShellTransport };
