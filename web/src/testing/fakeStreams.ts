// The native stream relay, played by the fake shell: the page's real stream hooks connect
// through it and the test sends the service's events.
import { act } from '@testing-library/react';
import type { FakeShell } from './fakeShell';

export type StreamKind = 'coaching' | 'transcript';

export interface FakeStreams {
  /** The URLs the page connected to, in order. */
  urls: string[];
  /** Sends one event on the open stream of `kind` (its payload as JSON). */
  send(kind: StreamKind, event: string, payload: unknown): void;
  /** Whether a stream of `kind` is connected now. */
  isOpen(kind: StreamKind): boolean;
}

/**
 * Answers sse_connect and sse_disconnect on `shell`. A stream of a kind in `opening` reports
 * itself open at once; the others stay connecting until the test ends.
 */
export function installFakeStreams(shell: FakeShell, opening: StreamKind[] = ['coaching', 'transcript']): FakeStreams {
  const open = new Map<StreamKind, string>();
  const ends = new Map<string, () => void>();
  const urls: string[] = [];
  shell.on('sse_connect', (a) => {
    const url = String(a.url);
    const streamId = String(a.streamId);
    urls.push(url);
    const kind = /\/stream\/(coaching|transcript)(\?|$)/.exec(new URL(url).pathname + '?')?.[1] as StreamKind | undefined;
    if (kind && opening.includes(kind)) {
      open.set(kind, streamId);
      queueMicrotask(() => shell.emit(`sse:${streamId}:open`));
    }
    // The relay's call lasts as long as the connection.
    return new Promise<null>((resolve) => ends.set(streamId, () => resolve(null)));
  });
  shell.on('sse_disconnect', (a) => {
    const streamId = String(a.streamId);
    for (const [kind, id] of open) if (id === streamId) open.delete(kind);
    ends.get(streamId)?.();
    return null;
  });
  return {
    urls,
    send(kind, event, payload) {
      const streamId = open.get(kind);
      if (!streamId) throw new Error(`no open ${kind} stream`);
      act(() => shell.emit(`sse:${streamId}:message`, { id: null, event, data: JSON.stringify(payload) }));
    },
    isOpen: (kind) => open.has(kind),
  };
}
