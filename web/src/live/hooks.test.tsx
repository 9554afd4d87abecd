import { act, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useCoachingState } from './useCoachingState';
import { useCoachingStream } from './useCoachingStream';
import { useTranscriptStream } from './useTranscriptStream';
import type { StreamHookOptions, StreamTransport, TransportOptions } from './types';

/** A transport whose connections stay open until the test ends them. */
function liveTransport() {
  const connections: TransportOptions[] = [];
  const ends: (() => void)[] = [];
  const transport: StreamTransport = (o) =>
    new Promise<void>((resolve) => {
      connections.push(o);
      ends.push(resolve);
      o.signal.addEventListener('abort', () => resolve());
    });
  return { transport, connections, end: (i: number) => ends[i]() };
}

const chunk = (seq: number) => ({ id: String(seq), event: 'transcript.chunk', data: JSON.stringify({ chunkSeq: seq, text: `c${seq}` }) });

beforeEach(() => {
  vi.useFakeTimers();
  vi.spyOn(console, 'log').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const base = (t: StreamTransport, extra: Partial<StreamHookOptions> = {}): StreamHookOptions => ({
  calendarEventId: 'm1',
  organizationId: 'o1',
  baseUrl: 'http://svc',
  accessToken: 'T1',
  fetchFn: t,
  ...extra,
});

describe('useTranscriptStream', () => {
  it('lists chunks once in sequence order and resumes from the highest', async () => {
    const live = liveTransport();
    const { result } = renderHook(() => useTranscriptStream(base(live.transport)));
    expect(live.connections[0].lastEventId).toBe('0');
    expect(live.connections[0].url).toBe('http://svc/live-session/m1/stream/transcript?organizationId=o1');
    act(() => {
      const o = live.connections[0];
      o.onOpen();
      for (const m of [chunk(3), chunk(1), chunk(3), { ...chunk(2), data: '{bad' }, chunk(2), { ...chunk(9), event: 'coaching.blocked' }]) o.onMessage(m);
    });
    expect(result.current.chunks.map((c) => c.chunkSeq)).toEqual([1, 2, 3]);
    expect(result.current.status).toBe('open');

    await act(async () => {
      live.end(0);
      await vi.advanceTimersByTimeAsync(2000); // 1.5 s plus jitter
    });
    expect(live.connections[1].lastEventId).toBe('3');
    expect(result.current.status).toBe('reconnecting');
  });

  it('keeps a running stream when the token changes, stops without one and resumes when it returns', async () => {
    const live = liveTransport();
    const { rerender } = renderHook((p: { token: string | null }) => useTranscriptStream(base(live.transport, { accessToken: p.token })), {
      initialProps: { token: 'T1' as string | null },
    });
    act(() => live.connections[0].onMessage(chunk(5)));
    rerender({ token: 'T2' });
    expect(live.connections).toHaveLength(1);
    rerender({ token: null });
    expect(live.connections[0].signal.aborted).toBe(true);
    rerender({ token: 'T3' });
    expect(live.connections.map((c) => [c.accessToken, c.lastEventId])).toEqual([
      ['T1', '0'],
      ['T3', '5'],
    ]);
  });
});

describe('useLiveCoaching state', () => {
  it('applies events that arrive before the next render in order', () => {
    const { result } = renderHook(() => useCoachingState());
    act(() => {
      const h = result.current.handlers;
      h.onPending!({ source: 'auto', generationId: 1, transcriptAnchorSeq: 4 });
      h.onDelta!({ delta: 'Ask ', generationId: 1, transcriptAnchorSeq: 4 });
      h.onDelta!({ delta: 'why', generationId: 1, transcriptAnchorSeq: 4 });
      h.onTurn!({ source: 'auto', generationId: 1, transcriptAnchorSeq: 4, suggestionText: 'Ask why', createdAt: 'T' });
      h.onTurn!({ source: 'ask', askId: 'q', generationId: 2, suggestionText: 'Yes', createdAt: 'T' });
    });
    const c = result.current.coaching;
    expect(c.turns.map((t) => t.id)).toEqual(['ask-q', 'auto-1-4']);
    expect(c.streamingHint?.hint).toBe('Ask why');
    expect([...c.pendingAnchorSeqs]).toEqual([]);
  });

  it('routes stream messages through the latest handlers', () => {
    const live = liveTransport();
    const first = vi.fn();
    const second = vi.fn();
    const { rerender } = renderHook((p: { onTurn: (e: unknown) => void }) => useCoachingStream(base(live.transport), { onTurn: p.onTurn }), {
      initialProps: { onTurn: first },
    });
    rerender({ onTurn: second });
    act(() => live.connections[0].onMessage({ id: null, event: 'coaching.turn', data: '{"n":1}' }));
    expect(first).not.toHaveBeenCalled();
    expect(second).toHaveBeenCalledWith({ n: 1 });
    expect(live.connections).toHaveLength(1);
    expect(live.connections[0].lastEventId).toBeUndefined();
  });
});
