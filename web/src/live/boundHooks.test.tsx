import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { act, renderHook, waitFor } from '@testing-library/react';
import type { ReactNode } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { API_ORIGIN } from '../api/config';
import { installFakeShell, type FakeShell } from '../testing/fakeShell';
import { useAnalysisReadyWatcher } from './useAnalysisReadyWatcher';
import { useCoachingHistory } from './useCoachingHistory';

beforeEach(() => {
  vi.spyOn(console, 'log').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});
afterEach(() => {
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

describe('useCoachingHistory', () => {
  it('loads the history once per key, maps it to turns and shares refetches', async () => {
    const fetchMock = vi.fn(async () =>
      Response.json({ items: [{ kind: 'ask.answered', askId: 'q1', hint: 'a', createdAt: 'T' }] }),
    );
    vi.stubGlobal('fetch', fetchMock);
    const client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
    const wrapper = ({ children }: { children: ReactNode }) => <QueryClientProvider client={client}>{children}</QueryClientProvider>;
    const opts = { calendarEventId: 'm 1', accessToken: 'T1', orgId: 'o1' };

    const a = renderHook(() => useCoachingHistory(opts), { wrapper });
    expect(a.result.current.historyTurns).toEqual([]);
    await waitFor(() => expect(a.result.current.historyTurns.map((t) => t.id)).toEqual(['ask-q1']));
    expect(fetchMock).toHaveBeenCalledTimes(1);
    expect(fetchMock.mock.calls[0]).toEqual([`${API_ORIGIN}/live-session/m%201/coaching/history?organizationId=o1`, expect.anything()]);

    const b = renderHook(() => useCoachingHistory(opts), { wrapper });
    expect(b.result.current.historyTurns).toHaveLength(1);
    expect(fetchMock).toHaveBeenCalledTimes(1);
    act(() => b.result.current.refetch());
    await waitFor(() => expect(fetchMock).toHaveBeenCalledTimes(2));

    renderHook(() => useCoachingHistory({ ...opts, orgId: null }), { wrapper });
    renderHook(() => useCoachingHistory({ ...opts, calendarEventId: 'm2', enabled: false }), { wrapper });
    expect(fetchMock).toHaveBeenCalledTimes(2);
  });
});

describe('useAnalysisReadyWatcher', () => {
  let shell: FakeShell;
  const connects: { streamId: string; url: string }[] = [];
  const answers = new Map<string, () => void>();
  beforeEach(() => {
    shell = installFakeShell();
    connects.length = 0;
    shell.on('sse_connect', (args) => {
      const streamId = args.streamId as string;
      connects.push({ streamId, url: args.url as string });
      shell.emit(`sse:${streamId}:open`, null);
      return new Promise((resolve) => answers.set(streamId, () => resolve(null)));
    });
    shell.on('sse_disconnect', (args) => {
      answers.get(args.streamId as string)?.();
      return null;
    });
  });
  afterEach(() => shell.uninstall());

  const send = (i: number, data: object) =>
    act(() => shell.emit(`sse:${connects[i].streamId}:message`, { id: null, event: 'analysis.ready', data: JSON.stringify(data) }));

  it('watches the active meeting until its analysis is ready, then the next one', async () => {
    const { rerender } = renderHook((p: { active: string | null }) => useAnalysisReadyWatcher(p.active, 'T1', 'o1'), {
      initialProps: { active: 'A' as string | null },
    });
    await waitFor(() => expect(connects).toHaveLength(1));
    expect(connects[0].url).toBe(`${API_ORIGIN}/live-session/A/stream/coaching?organizationId=o1`);

    rerender({ active: null }); // the meeting ended: still watched
    expect(shell.callsOf('sse_disconnect')).toEqual([]);
    send(0, {});
    await waitFor(() => expect(shell.callsOf('sse_disconnect')).toEqual([{ streamId: connects[0].streamId }]));

    rerender({ active: 'A' });
    rerender({ active: 'B' });
    await waitFor(() => expect(connects).toHaveLength(2));
    expect(connects[1].url).toContain('/live-session/B/');
  });
});
