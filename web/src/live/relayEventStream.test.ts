import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeShell, type FakeShell } from '../testing/fakeShell';
import { SSE_ERROR_EVENT, SSE_OPEN_EVENT, type SseNoticeDetail } from './notices';
import { relayEventStream } from './relayEventStream';
import type { SseMessage, StreamError, TransportOptions } from './types';

const URL_ = 'http://svc/live-session/m1/stream/coaching?organizationId=o1';

let shell: FakeShell;
let notices: { type: string; detail: SseNoticeDetail }[];
const record = (e: Event) => notices.push({ type: e.type, detail: (e as CustomEvent<SseNoticeDetail>).detail });

beforeEach(() => {
  shell = installFakeShell();
  notices = [];
  window.addEventListener(SSE_OPEN_EVENT, record);
  window.addEventListener(SSE_ERROR_EVENT, record);
});
afterEach(() => {
  window.removeEventListener(SSE_OPEN_EVENT, record);
  window.removeEventListener(SSE_ERROR_EVENT, record);
  shell.uninstall();
});

function options(extra: Partial<TransportOptions> = {}) {
  const seen: string[] = [];
  const messages: SseMessage[] = [];
  const errors: StreamError[] = [];
  const o: TransportOptions = {
    url: URL_,
    accessToken: 'tok',
    signal: new AbortController().signal,
    onMessage: (m) => (seen.push('message'), messages.push(m)),
    onOpen: () => seen.push('open'),
    onError: (e) => (seen.push('error'), errors.push(e)),
    ...extra,
  };
  return { o, seen, messages, errors };
}

const listened = () => shell.callsOf('plugin:event|listen').map((a) => a.event);
const unlistened = () => shell.callsOf('plugin:event|unlisten').map((a) => a.event);

describe('relayEventStream', () => {
  it('listens before connecting, relays the stream in order and unlistens when sse_connect answers', async () => {
    shell.on('sse_connect', (args) => {
      const id = args.streamId as string;
      // The three listeners are in place before the relay is asked to connect.
      expect(listened()).toEqual([`sse:${id}:message`, `sse:${id}:open`, `sse:${id}:error`]);
      shell.emit(`sse:${id}:open`, null);
      shell.emit(`sse:${id}:message`, { id: '7', event: 'coaching.turn', data: '{"a":1}' });
      shell.emit(`sse:${id}:message`, { id: null, event: 'message', data: 'x', extra: true });
      shell.emit(`sse:${id}:message`, 'not an object');
      shell.emit(`sse:${id}:close`, null);
      expect(unlistened()).toEqual([]);
      return null;
    });
    const { o, seen, messages, errors } = options({ lastEventId: '0' });
    await relayEventStream(o);

    const [connect] = shell.callsOf('sse_connect');
    expect(connect).toEqual({ streamId: expect.any(String), url: URL_, token: 'tok', lastEventId: '0' });
    expect(seen).toEqual(['open', 'message', 'message']);
    expect(messages).toEqual([
      { id: '7', event: 'coaching.turn', data: '{"a":1}' },
      { id: null, event: 'message', data: 'x' },
    ]);
    expect(errors).toEqual([]);
    expect(notices).toEqual([{ type: SSE_OPEN_EVENT, detail: { url: URL_, error: null } }]);
    expect(unlistened().sort()).toEqual(listened().sort());
  });

  it('draws a fresh stream id per call and sends a null lastEventId when none is given', async () => {
    shell.on('sse_connect', () => null);
    await relayEventStream(options().o);
    await relayEventStream(options().o);
    const ids = shell.callsOf('sse_connect').map((a) => a.streamId);
    expect(new Set(ids).size).toBe(2);
    expect(ids.every((id) => /^[0-9a-f-]{36}$/.test(String(id)))).toBe(true);
    expect(shell.callsOf('sse_connect')[0].lastEventId).toBeNull();
  });

  it.each([
    ['SSE_UNAUTHORIZED', 'SSE_UNAUTHORIZED'],
    ['SSE request failed: 503 Service Unavailable', undefined],
  ])('turns the relayed error %s into a stream error, announced before onError', async (payload, code) => {
    shell.on('sse_connect', (args) => {
      shell.emit(`sse:${args.streamId}:error`, payload);
      return null;
    });
    const order: string[] = [];
    window.addEventListener(SSE_ERROR_EVENT, () => order.push('notice'), { once: true });
    const { o, errors } = options({ onError: (e) => (order.push('onError'), errors.push(e)) });
    await relayEventStream(o);
    expect(order).toEqual(['notice', 'onError']);
    expect(errors).toHaveLength(1);
    expect(errors[0].message).toBe(payload);
    expect(errors[0].code).toBe(code);
    expect(notices[0]).toEqual({ type: SSE_ERROR_EVENT, detail: { url: URL_, error: errors[0] } });
  });

  it('reports a rejected sse_connect or listener registration as a stream error', async () => {
    shell.on('sse_connect', () => {
      throw 'Command sse_connect not found';
    });
    const first = options();
    await relayEventStream(first.o);
    expect(first.errors.map((e) => [e.message, e.code])).toEqual([['Command sse_connect not found', undefined]]);

    let n = 0;
    shell.on('plugin:event|listen', () => {
      if (++n === 2) throw 'listen refused';
      return null;
    });
    const second = options();
    await relayEventStream(second.o);
    expect(second.errors.map((e) => e.message)).toEqual(['listen refused']);
    expect(shell.callsOf('sse_connect')).toHaveLength(1); // not asked to connect the second time
    expect(unlistened()).toHaveLength(listened().length - 1); // the two that were registered are removed
  });

  it('does nothing with an already aborted signal', async () => {
    const ac = new AbortController();
    ac.abort();
    await relayEventStream(options({ signal: ac.signal }).o);
    expect(shell.calls).toEqual([]);
  });

  it('on abort asks the relay to disconnect once, runs no callback after it and settles when sse_connect answers', async () => {
    let answer!: () => void;
    let streamId = '';
    shell.on('sse_disconnect', () => null);
    shell.on('sse_connect', (args) => {
      streamId = args.streamId as string;
      shell.emit(`sse:${streamId}:open`, null);
      return new Promise((resolve) => (answer = () => resolve(null)));
    });
    const ac = new AbortController();
    const { o, seen } = options({ signal: ac.signal });
    let settled = false;
    const done = relayEventStream(o).then(() => (settled = true));
    await vi.waitFor(() => expect(streamId).not.toBe(''));

    ac.abort();
    ac.abort();
    shell.emit(`sse:${streamId}:message`, { id: null, event: 'coaching.turn', data: '{}' });
    shell.emit(`sse:${streamId}:error`, 'boom');
    await Promise.resolve();
    expect(shell.callsOf('sse_disconnect')).toEqual([{ streamId }]);
    expect(settled).toBe(false);

    answer();
    await done;
    expect(seen).toEqual(['open']);
    expect(notices.map((n) => n.type)).toEqual([SSE_OPEN_EVENT]);
    expect(unlistened()).toHaveLength(3);
  });
});
