// A fetch-level fake of the service: requests to the API origin are answered by path and
// recorded, so that the code under test runs its real client (headers, token renewal).
import { onTestFinished, vi } from 'vitest';
import { API_ORIGIN } from '../config';

export interface ServiceRequest {
  method: string;
  /** Path and query, as sent. */
  path: string;
  headers: Headers;
  body: string | null;
}

/**
 * A value is answered as JSON with status 200, a Response as it is (an HTTP failure is a
 * Response with its status); an Error makes the request fail as a network failure does. A
 * function is called with the request's init and path and its result answered the same way.
 */
export type Answer = unknown | ((init: RequestInit | undefined, path: string) => unknown);

export interface FakeService {
  requests: ServiceRequest[];
  /** The requests whose path (without the query) is `path`. */
  requestsTo(path: string): ServiceRequest[];
  answer(path: string, answer: Answer): void;
}

/**
 * Stubs `fetch` for the rest of the test. Answers are found by the path without the query; a
 * key ending in `*` matches every path that starts with the rest. A path without an answer
 * gets 404; a request to another origin fails as a network error does.
 */
export function installFakeService(answers: Record<string, Answer> = {}): FakeService {
  const table = new Map<string, Answer>(Object.entries(answers));
  const requests: ServiceRequest[] = [];
  const bare = (path: string) => path.split('?')[0];

  const fake = vi.fn(async (input: RequestInfo | URL, init?: RequestInit): Promise<Response> => {
    const url = new URL(input instanceof Request ? input.url : String(input));
    if (url.origin !== new URL(API_ORIGIN).origin) throw new TypeError(`fake service: no route to ${url.origin}`);
    const path = url.pathname + url.search;
    requests.push({
      method: init?.method ?? 'GET',
      path,
      headers: new Headers(init?.headers),
      body: typeof init?.body === 'string' ? init.body : null,
    });
    const key = [...table.keys()].find((k) => k === bare(path) || (k.endsWith('*') && bare(path).startsWith(k.slice(0, -1))));
    if (key === undefined) return new Response('', { status: 404 });
    const a = table.get(key);
    const value = await (typeof a === 'function' ? (a as (i: RequestInit | undefined, p: string) => unknown)(init, path) : a);
    if (value instanceof Response) return value;
    if (value instanceof Error) throw value;
    return new Response(JSON.stringify(value), { status: 200, headers: { 'Content-Type': 'application/json' } });
  });
  vi.stubGlobal('fetch', fake);
  onTestFinished(() => {
    vi.unstubAllGlobals();
  });

  return {
    requests,
    requestsTo: (path) => requests.filter((r) => bare(r.path) === path),
    answer: (path, answer) => void table.set(path, answer),
  };
}
