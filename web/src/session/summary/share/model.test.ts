import { describe, expect, it } from 'vitest';
import { externalRecipients, formatReceived, isSendable, matchesSearch, parseAddresses, readShareResult } from './model';

const many = (n: number) => Array.from({ length: n }, (_, i) => `p${i}@x.io`);

describe('typed addresses', () => {
  it.each([
    ['two in capitals, split by a semicolon', 'Ann@Example.com; BOB@example.org', [], { ok: true, added: ['ann@example.com', 'bob@example.org'] }],
    ['commas, spaces and repeats', 'a@b.co, a@b.co  c@d.io', [], { ok: true, added: ['a@b.co', 'c@d.io'] }],
    ['one already there', 'A@b.co', ['a@b.co'], { ok: false, error: 'invalid' }],
    ['no dot in the domain', 'a@localhost', [], { ok: false, error: 'invalid' }],
    ['one character after the last dot', 'a@b.c', [], { ok: false, error: 'invalid' }],
    ['words without "@" are ignored', 'hello a@b.co', [], { ok: true, added: ['a@b.co'] }],
    ['only spaces', '   ', [], { ok: false, error: null }],
    ['two more over 19 exceed the limit', 'x@y.io z@y.io', many(19), { ok: false, error: 'limit' }],
    ['one more over 19 fits', 'x@y.io', many(19), { ok: true, added: ['x@y.io'] }],
  ])('%s', (_n, entry, current, result) => {
    expect(parseAddresses(entry, current)).toEqual(result);
  });

  it('merges attendees and typed addresses without repeats', () => {
    expect(externalRecipients(['a@x.io', 'b@x.io'], ['b@x.io', 'c@x.io'])).toEqual(['a@x.io', 'b@x.io', 'c@x.io']);
  });
});

describe('sending', () => {
  const base = { hasOptions: true, sending: false, sent: false, sections: 1, teammates: 1, externals: 0 };
  it.each([
    ['ready', base, true],
    ['no section', { ...base, sections: 0 }, false],
    ['no recipient', { ...base, teammates: 0 }, false],
    ['an external recipient only', { ...base, teammates: 0, externals: 1 }, true],
    ['21 external recipients', { ...base, externals: 21 }, false],
    ['while sending', { ...base, sending: true }, false],
    ['after sending', { ...base, sent: true }, false],
    ['before the options', { ...base, hasOptions: false }, false],
  ])('%s', (_n, p, sendable) => expect(isSendable(p)).toBe(sendable));

  it('reads the answer and refuses one that is not a result', () => {
    expect(readShareResult({ sent: 2, failed: ['a@b.co', 3] })).toEqual({ sent: 2, failed: ['a@b.co'] });
    expect(() => readShareResult('ok')).toThrow();
  });
});

describe('recipients', () => {
  const r = { email: 'priya@globex.io', name: 'Priya Shah', roleTitle: 'Head of Ops', wasOnCall: true, receivedAt: null };
  it.each([
    ['', true],
    ['  PRIYA ', true],
    ['ops', true],
    ['globex', true],
    ['sam', false],
  ])('search %j matches: %s', (q, m) => expect(matchesSearch(r, q)).toBe(m));

  it('shows a received date as month and day, and other text unchanged', () => {
    expect(formatReceived('2026-12-14T09:30:00Z', 'en')).toBe('Dec 14');
    expect(formatReceived('last week', 'en')).toBe('last week');
  });
});
