import { afterEach, describe, expect, it, vi } from 'vitest';
import { EventStreamParser, fetchEventStream } from './fetchEventStream';
import type { SseMessage, StreamError } from './types';

function parse(...pieces: string[]): SseMessage[] {
  const out: SseMessage[] = [];
  const p = new EventStreamParser((m) => out.push(m));
  for (const piece of pieces) p.push(piece);
  return out;
}

describe('EventStreamParser', () => {
  it.each<[string, string[], SseMessage[]]>([
    ['one data line', ['data: a\n\n'], [{ id: null, event: 'message', data: 'a' }]],
    ['id, event and CRLF; the id does not carry over', ['id: 7\r\nevent: coaching.turn\r\ndata: x\r\n\r\ndata: y\n\n'], [
      { id: '7', event: 'coaching.turn', data: 'x' },
      { id: null, event: 'message', data: 'y' },
    ]],
    ['multi-line data and comments', [': hi\ndata: a\n: beat\ndata: b\n\n'], [{ id: null, event: 'message', data: 'a\nb' }]],
    ['a bare "data" line is an empty data line', ['data\n\n'], [{ id: null, event: 'message', data: '' }]],
    ['only one leading blank is cut', ['data:  two\n\n'], [{ id: null, event: 'message', data: ' two' }]],
    ['a line split over pieces', ['da', 'ta: whole\n', '\n'], [{ id: null, event: 'message', data: 'whole' }]],
    ['an unfinished block is not dispatched', ['event: x\n\ndata: y\n'], []],
  ])('%s', (_, pieces, expected) => {
    expect(parse(...pieces)).toEqual(expected);
  });
});

describe('fetchEventStream', () => {
  afterEach(() => vi.unstubAllGlobals());

  const run = async (response: Response) => {
    const fetchMock = vi.fn(async () => response);
    vi.stubGlobal('fetch', fetchMock);
    const errors: StreamError[] = [];
    const messages: SseMessage[] = [];
    let opened = 0;
    await fetchEventStream({
      url: 'http://svc/s',
      accessToken: 'T',
      signal: new AbortController().signal,
      lastEventId: '4',
      onMessage: (m) => messages.push(m),
      onOpen: () => opened++,
      onError: (e) => errors.push(e),
    });
    return { fetchMock, errors, messages, opened };
  };

  it('reads the stream with the bearer token and the resume point', async () => {
    const { fetchMock, messages, opened, errors } = await run(new Response('data: a\n\n', { status: 200 }));
    expect(fetchMock).toHaveBeenCalledWith('http://svc/s', expect.objectContaining({
      method: 'GET',
      cache: 'no-store',
      headers: { Authorization: 'Bearer T', Accept: 'text/event-stream', 'Accept-Encoding': 'identity', 'Last-Event-ID': '4' },
    }));
    expect([opened, messages.length, errors.length]).toEqual([1, 1, 0]);
  });

  it.each([
    [401, 'SSE_UNAUTHORIZED', 'SSE_UNAUTHORIZED'],
    [503, 'SSE request failed: 503', undefined],
  ])('status %i fails with %s', async (status, message, code) => {
    const { errors, opened } = await run(new Response('no', { status }));
    expect(opened).toBe(0);
    expect(errors.map((e) => [e.message, e.code])).toEqual([[message, code]]);
  });
});
