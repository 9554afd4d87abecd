import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { unauthorizedError } from './notices';
import { backoffDelay, startStreamLoop, streamUrl, type StreamKind, type StreamLoopOptions } from './streamLoop';
import type { TranscriptStatus, TransportOptions, UnauthorizedHandler } from './types';

type Step = (o: TransportOptions) => void | Promise<void>;
const opensThenEnds: Step = (o) => o.onOpen();
const fails: Step = (o) => o.onError(new Error('SSE request failed: 503 Service Unavailable'));
const refused: Step = (o) => o.onError(unauthorizedError());
const rejects: Step = () => Promise.reject(new Error('transport broke'));
const hangs: Step = (o) => new Promise<void>((resolve) => o.signal.addEventListener('abort', () => resolve()));

interface Attempt {
  at: number;
  token: string;
  lastEventId: string | undefined;
  signal: AbortSignal;
}

function run(kind: StreamKind, steps: Step[], extra: Partial<StreamLoopOptions> = {}) {
  const attempts: Attempt[] = [];
  const statuses: TranscriptStatus[] = [];
  let token: string | null = 'T1';
  const start = Date.now();
  const rest = [...steps];
  const cancel = startStreamLoop({
    kind,
    url: streamUrl('http://svc', 'meeting-123456789', kind, 'org 1'),
    calendarEventId: 'meeting-123456789',
    getToken: () => token,
    setToken: (t) => (token = t),
    getTransport: () => async (o) => {
      attempts.push({ at: Date.now() - start, token: o.accessToken, lastEventId: o.lastEventId, signal: o.signal });
      await (rest.shift() ?? hangs)(o);
    },
    getOnUnauthorized: () => undefined,
    onMessage: () => {},
    setStatus: (s) => statuses.push(s),
    random: () => 0,
    ...extra,
  });
  return { attempts, statuses, cancel, setTokenFromOutside: (t: string | null) => (token = t) };
}

let logs: string[];
beforeEach(() => {
  vi.useFakeTimers();
  logs = [];
  vi.spyOn(console, 'log').mockImplementation((...a) => void logs.push(a.join(' ')));
  vi.spyOn(console, 'warn').mockImplementation((...a) => void logs.push(a.join(' ')));
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const gaps = (attempts: Attempt[]) => attempts.slice(1).map((a, i) => a.at - attempts[i].at);

describe('back-off', () => {
  it.each([
    ['coaching', [0, 1, 2, 3, 4, 5, 9], [1500, 3000, 6000, 12000, 15000, 15000, 15000]],
    ['transcript', [1, 2, 3, 4, 5, 6, 40], [1500, 3000, 6000, 12000, 15000, 15000, 15000]],
  ] as const)('%s delays grow by doubling to 15 s', (kind, counters, delays) => {
    expect(counters.map((n) => backoffDelay(kind, n, () => 0))).toEqual(delays);
    expect(counters.map((n) => backoffDelay(kind, n, () => 0.9999))).toEqual(delays.map((d) => d + 499));
  });

  it.each([
    ['coaching', [3000, 6000, 12000, 15000, 15000]],
    ['transcript', [1500, 3000, 6000, 12000, 15000]],
  ] as const)('a %s stream that never opens waits %j between attempts', async (kind, expected) => {
    const { attempts } = run(kind, Array(6).fill(fails));
    await vi.advanceTimersByTimeAsync(60_000);
    expect(gaps(attempts).slice(0, 5)).toEqual(expected);
  });

  it.each(['coaching', 'transcript'] as const)('a %s stream that opened and ended comes back after 1.5 s', async (kind) => {
    const { attempts } = run(kind, [opensThenEnds, opensThenEnds, opensThenEnds]);
    await vi.advanceTimersByTimeAsync(3001);
    expect(gaps(attempts)).toEqual([1500, 1500]);
  });

  it('adds up to 499 ms of jitter', async () => {
    const { attempts } = run('coaching', [fails, fails], { random: () => 0.5 });
    await vi.advanceTimersByTimeAsync(10_000);
    expect(gaps(attempts).slice(0, 2)).toEqual([3250, 6250]);
  });
});

describe('reconnect decisions', () => {
  const refreshTo = (t: string | null): UnauthorizedHandler => () => Promise.resolve(t);
  const failure: Record<string, Step> = { '401': refused, '503': fails, reject: rejects };
  it.each([
    // failure, 401 handler, next attempt's token, transcript statuses up to that attempt
    ['401', refreshTo('T2'), 'T2', ['connecting', 'reconnecting', 'connecting']],
    ['401', () => Promise.reject(new Error('store locked')), 'T1', ['connecting', 'reconnecting', 'connecting']],
    ['401', undefined, 'T1', ['connecting', 'reconnecting', 'connecting']],
    ['503', refreshTo('T2'), 'T1', ['connecting', 'error', 'reconnecting', 'connecting']],
    ['reject', refreshTo('T2'), 'T1', ['connecting', 'error', 'reconnecting', 'connecting']],
  ] as const)('%s with handler %#: next attempt with %s', async (kind, handler, nextToken, expected) => {
    const { attempts, statuses } = run('transcript', [failure[kind]], { getOnUnauthorized: () => handler });
    await vi.advanceTimersByTimeAsync(1500);
    expect(attempts.map((a) => a.token)).toEqual(['T1', nextToken]);
    expect(statuses).toEqual(expected);
  });

  it('a 401 whose renewal answers null stops for good', async () => {
    const { attempts, statuses } = run('transcript', [refused], { getOnUnauthorized: () => refreshTo(null) });
    await vi.advanceTimersByTimeAsync(120_000);
    expect(attempts).toHaveLength(1);
    expect(statuses.at(-1)).toBe('error');
  });

  it('a 401 on the first coaching attempt renews once and reconnects after 3 s with the new token', async () => {
    const refresh = vi.fn(() => Promise.resolve('T2'));
    const onReconnect = vi.fn();
    const { attempts } = run('coaching', [refused, opensThenEnds], { getOnUnauthorized: () => refresh, onReconnect });
    await vi.advanceTimersByTimeAsync(3499);
    expect(refresh).toHaveBeenCalledTimes(1);
    expect(attempts.map((a) => [a.at, a.token])).toEqual([
      [0, 'T1'],
      [3000, 'T2'],
    ]);
    expect(onReconnect).toHaveBeenCalledTimes(1);
    expect(logs.slice(0, 2)).toEqual(['[sse:coaching] connect attempt=0', '[sse:coaching] 401 attempt=1 tag=coaching/meeting-']);
    // The renewal may finish before or after the transport settles.
    expect(logs.slice(2, 4).sort()).toEqual([
      '[sse:coaching] disconnected attempt=1 tag=coaching/meeting-',
      '[sse:coaching] token refreshed, reconnecting tag=coaching/meeting-',
    ]);
    expect(logs.slice(4, 6)).toEqual(['[sse:coaching] reconnect attempt=1', '[sse:coaching] open attempt=2 wasReconnect=true']);
  });

  it('a renewal that answers null after the retry was scheduled still stops the loop', async () => {
    let answer!: (t: string | null) => void;
    const { attempts, statuses } = run('transcript', [refused], {
      getOnUnauthorized: () => () => new Promise((r) => (answer = r)),
    });
    await vi.advanceTimersByTimeAsync(100);
    answer(null);
    await vi.advanceTimersByTimeAsync(60_000);
    expect(attempts).toHaveLength(1);
    expect(statuses.at(-1)).toBe('error');
    expect(logs).toContain('[sse:transcript] refresh returned null, stopping tag=transcript/meeting-');
  });

  it('calls onReconnect only when opening took two or more consecutive attempts', async () => {
    const onReconnect = vi.fn();
    run('coaching', [opensThenEnds, opensThenEnds, fails, opensThenEnds], { onReconnect });
    await vi.advanceTimersByTimeAsync(1500);
    expect(onReconnect).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1500 + 3000);
    expect(onReconnect).toHaveBeenCalledTimes(1);
    expect(logs[0]).toBe('[sse:coaching] connect attempt=0');
    expect(logs[1]).toBe('[sse:coaching] open attempt=1 wasReconnect=false');
  });

  it('transcript resumes from the last sequence and labels its attempts by it', async () => {
    let seq = 0;
    const { attempts, statuses } = run('transcript', [fails, (o) => void (o.onOpen(), (seq = 42))], {
      getLastSeq: () => seq,
    });
    await vi.advanceTimersByTimeAsync(1500 + 3000);
    expect(attempts.map((a) => a.lastEventId)).toEqual(['0', '0', '42']);
    expect(statuses).toEqual(['connecting', 'error', 'reconnecting', 'connecting', 'open', 'reconnecting', 'reconnecting']);
    expect(logs).toContain('[sse:transcript] reconnect attempt=1 lastSeq=42');
  });

  it('waits in steps of 500 ms while there is no token', async () => {
    const { attempts, setTokenFromOutside } = run('coaching', [fails]);
    setTokenFromOutside('');
    await vi.advanceTimersByTimeAsync(3000 + 1600);
    expect(attempts).toHaveLength(1);
    setTokenFromOutside('T9');
    await vi.advanceTimersByTimeAsync(500);
    expect(attempts.map((a) => a.token)).toEqual(['T1', 'T9']);
  });

  it('cancelling aborts the running attempt and starts nothing more', async () => {
    const { attempts, cancel } = run('coaching', [hangs]);
    await vi.advanceTimersByTimeAsync(10);
    cancel();
    expect(attempts[0].signal.aborted).toBe(true);
    await vi.advanceTimersByTimeAsync(60_000);
    expect(attempts).toHaveLength(1);

    const second = run('coaching', [fails]);
    await vi.advanceTimersByTimeAsync(10);
    second.cancel(); // during the back-off wait
    await vi.advanceTimersByTimeAsync(60_000);
    expect(second.attempts).toHaveLength(1);
  });

  it('builds the stream URL with the encoded meeting id and the organisation as the only query parameter', () => {
    expect(streamUrl('http://svc', 'a/b c', 'transcript', 'org 1&x')).toBe(
      'http://svc/live-session/a%2Fb%20c/stream/transcript?organizationId=org+1%26x',
    );
  });
});
