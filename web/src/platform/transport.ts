// The channel to the native shell. The real one is handed over by the shell's
// document-start script; tests install a fake with `setTransport`.
export interface ShellTransport {
  /** The label of the window holding this page ("main", "widget"), or null when unknown. */
  label: string | null;
  /** True when what the page leaves unpainted shows what lies behind the window. */
  transparent?: boolean;
  /** Sends one command; resolves with the JSON reply, rejects with the error string. */
  invoke(cmd: string, args: Record<string, unknown>): Promise<unknown>;
  /** Receives every native event delivered to this page. */
  onEvent(sink: (event: string, payload: unknown) => void): void;
}

let current: ShellTransport | null = null;

export function setTransport(transport: ShellTransport | null): void {
  current = transport;
}

export function getTransport(): ShellTransport | null {
  return current;
}
