import { afterEach, describe, expect, it, vi } from 'vitest';
import { act, renderHook } from '@testing-library/react';
import { apiFetch } from '../api/apiFetch';
import { useAskCoach } from './useAskCoach';

vi.mock('../api/apiFetch', () => ({ apiFetch: vi.fn() }));
const fetchMock = vi.mocked(apiFetch);
afterEach(() => fetchMock.mockReset());

const json = (body: unknown) => new Response(JSON.stringify(body), { status: 200 });

function setup() {
  return renderHook(() => useAskCoach('evt/1', 'T', 'org_1', '(No response)'));
}

describe('useAskCoach', () => {
  it('shows the question at once, then replaces it by the answer under the ask id', async () => {
    let answer!: (r: Response) => void;
    fetchMock.mockReturnValueOnce(new Promise((r) => (answer = r)));
    const { result } = setup();
    let done!: Promise<void>;
    act(() => {
      done = result.current.ask('What next?');
    });
    expect(result.current.isPosting).toBe(true);
    expect(result.current.localTurns).toHaveLength(1);
    expect(result.current.localTurns[0]).toMatchObject({ hint: '...', source: 'ask', message: 'What next?', transcriptAnchorSeq: null });
    expect(result.current.localTurns[0].id).toMatch(/^local_\d+$/);
    expect(fetchMock).toHaveBeenCalledWith('/live-session/evt%2F1/coaching/ask', 'T', {
      method: 'POST',
      body: JSON.stringify({ message: 'What next?', organizationId: 'org_1' }),
    });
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
  ])('%s', async (_, reply, id, hint) => {
    fetchMock.mockResolvedValueOnce(json(reply));
    const { result } = setup();
    await act(() => result.current.ask('Q'));
    expect(result.current.localTurns[0].id).toMatch(id);
    expect(result.current.localTurns[0].hint).toBe(hint);
  });

  it.each([
    ['a failed request', () => Promise.reject(new Error('API 500'))],
    ['a body that is not JSON', () => Promise.resolve(new Response('oops', { status: 200 }))],
  ])('%s removes the question without an error', async (_, reply) => {
    fetchMock.mockImplementationOnce(reply);
    const { result } = setup();
    await act(() => result.current.ask('Q'));
    expect(result.current.localTurns).toEqual([]);
    expect(result.current.isPosting).toBe(false);
  });

  it('keeps two questions in flight apart, newest first', async () => {
    const answers: ((r: Response) => void)[] = [];
    fetchMock.mockImplementation(() => new Promise((r) => answers.push(r)));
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
