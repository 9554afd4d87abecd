import { beforeEach, describe, expect, it } from 'vitest';
import { act, renderHook } from '@testing-library/react';
import { installFakeService, type FakeService } from '../testing/fakeService';
import { useAskCoach } from './useAskCoach';

// The service's answer to the next question; the hook runs the real API client.
let reply: () => unknown;
let service: FakeService;
beforeEach(() => {
  service = installFakeService({ '/live-session/evt%2F1/coaching/ask': () => reply() });
});

const json = (body: unknown) => new Response(JSON.stringify(body), { status: 200 });

function setup() {
  return renderHook(() => useAskCoach('evt/1', 'T', 'org_1', '(No response)'));
}

describe('useAskCoach', () => {
  it('shows the question at once, then replaces it by the answer under the ask id', async () => {
    let answer!: (r: Response) => void;
    reply = () => new Promise((r) => (answer = r));
    const { result } = setup();
    let done!: Promise<void>;
    act(() => {
      done = result.current.ask('What next?');
    });
    expect(result.current.isPosting).toBe(true);
    expect(result.current.localTurns).toHaveLength(1);
    expect(result.current.localTurns[0]).toMatchObject({ hint: '...', source: 'ask', message: 'What next?', transcriptAnchorSeq: null });
    expect(result.current.localTurns[0].id).toMatch(/^local_\d+$/);
    await act(async () => {});
    const [request] = service.requests;
    expect([request.method, request.path, request.headers.get('Authorization')]).toEqual(['POST', '/live-session/evt%2F1/coaching/ask', 'Bearer T']);
    expect(JSON.parse(String(request.body))).toEqual({ message: 'What next?', organizationId: 'org_1' });
    await act(async () => {
      answer(json({ askId: 'q1', hint: 'Ask about budget.' }));
      await done;
    });
    expect(result.current.isPosting).toBe(false);
    expect(result.current.localTurns).toEqual([
      expect.objectContaining({ id: 'ask-q1', askId: 'q1', hint: 'Ask about budget.', message: 'What next?' }),
    ]);
  });

  it.each([
    ['no ask id keeps the local id', { hint: 'x' }, /^local_/, 'x'],
    ['no hint shows the no-response text', { askId: 'q2' }, /^ask-q2$/, '(No response)'],
    ['a null hint shows the no-response text', { askId: 'q3', hint: null }, /^ask-q3$/, '(No response)'],
    ['an empty hint stays empty', { askId: 'q4', hint: '' }, /^ask-q4$/, ''],
  ])('%s', async (_, body, id, hint) => {
    reply = () => json(body);
    const { result } = setup();
    await act(() => result.current.ask('Q'));
    expect(result.current.localTurns[0].id).toMatch(id);
    expect(result.current.localTurns[0].hint).toBe(hint);
  });

  it.each([
    ['a failed request', new Response('down', { status: 500 })],
    ['a network failure', new TypeError('Failed to fetch')],
    ['a body that is not JSON', new Response('oops', { status: 200 })],
  ])('%s removes the question without an error', async (_, answer) => {
    reply = () => answer;
    const { result } = setup();
    await act(() => result.current.ask('Q'));
    expect(result.current.localTurns).toEqual([]);
    expect(result.current.isPosting).toBe(false);
  });

  it('keeps two questions in flight apart, newest first', async () => {
    const answers: ((r: Response) => void)[] = [];
    reply = () => new Promise((r) => answers.push(r));
    const { result } = setup();
    let a!: Promise<void>, b!: Promise<void>;
    act(() => {
      a = result.current.ask('first');
      b = result.current.ask('second');
    });
    expect(result.current.localTurns.map((t) => t.message)).toEqual(['second', 'first']);
    await act(async () => {
      answers[1](json({ askId: 'b', hint: 'B' }));
      await b;
    });
    expect(result.current.isPosting).toBe(true);
    await act(async () => {
      answers[0](json({ askId: 'a', hint: 'A' }));
      await a;
    });
    expect(result.current.localTurns.map((t) => [t.id, t.hint])).toEqual([
      ['ask-b', 'B'],
      ['ask-a', 'A'],
    ]);
    expect(result.current.isPosting).toBe(false);
  });
});
