import { apiPath, InvalidPathSegmentError, withQuery } from './paths';

const resolved = (path: string) => new URL(path, 'https://api.example').pathname;

describe('apiPath', () => {
  it.each([
    ['evt_1', '/live-session/evt_1/session-context'],
    ['../../x', '/live-session/..%2F..%2Fx/session-context'],
    ['..%2F..%2Fx', '/live-session/..%252F..%252Fx/session-context'],
    ['a b?c#d&e', '/live-session/a%20b%3Fc%23d%26e/session-context'],
    ['%2e%2e', '/live-session/%252e%252e/session-context'],
    ['...', '/live-session/.../session-context'],
    ['ü/\\', '/live-session/%C3%BC%2F%5C/session-context'],
  ])('keeps %j in one segment', (id, expected) => {
    const path = apiPath`/live-session/${id}/session-context`;
    expect(path).toBe(expected);
    // The URL parser keeps it there too (no dot segment resolved, no separator added).
    expect(resolved(path)).toBe(expected);
  });

  it.each(['', '.', '..'])('refuses %j, which a URL would resolve away', (id) => {
    expect(() => apiPath`/live-session/${id}/coaching/ask`).toThrow(InvalidPathSegmentError);
  });

  it('encodes each of several values', () => {
    expect(apiPath`/a/${'x/y'}/b/${7}`).toBe('/a/x%2Fy/b/7');
  });
});

describe('withQuery', () => {
  it.each([
    ['/usage', { organizationId: 'org 1&admin=true' }, '/usage?organizationId=org+1%26admin%3Dtrue'],
    ['/usage', { organizationId: 'o', page: 2, all: false }, '/usage?organizationId=o&page=2&all=false'],
    ['/usage', { organizationId: null, other: undefined }, '/usage'],
    ['/usage?a=1', { b: '#' }, '/usage?a=1&b=%23'],
  ])('%s + %j -> %s', (path, params, expected) => {
    expect(withQuery(path, params)).toBe(expected);
  });
});
