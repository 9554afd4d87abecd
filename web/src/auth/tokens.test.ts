import { isTokenFresh, tokenExpiryMs } from './tokens';
import { fakeJwt } from '../testing/recordShell';

describe('tokenExpiryMs', () => {
  it.each([
    ['exp as a number', fakeJwt({ exp: 1_700_000_000 }), 1_700_000_000_000],
    ['exp as a string', fakeJwt({ exp: '1700000000' }), 0],
    ['no exp', fakeJwt({ sub: 'u' }), 0],
    ['no second part', 'abc', 0],
    ['payload not JSON', 'a.bm90IGpzb24.c', 0],
    ['payload not base64', 'a.%%%.c', 0],
  ])('%s', (_name, token, expected) => {
    expect(tokenExpiryMs(token)).toBe(expected);
  });

  it('reads base64url payloads that need padding and use - and _', () => {
    // "?>" encodes to "Pz4" in base64url; the payload holds characters that map to - and _.
    const token = fakeJwt({ exp: 2_000_000_000, note: '??>>~~' });
    expect(token.split('.')[1]).toMatch(/[-_]/);
    expect(tokenExpiryMs(token)).toBe(2_000_000_000_000);
  });
});

describe('isTokenFresh', () => {
  beforeEach(() => {
    vi.useFakeTimers();
    vi.setSystemTime(1_000_000_000_000);
  });
  afterEach(() => vi.useRealTimers());

  it.each([
    [null, false],
    [0, false],
    [1_000_000_000_000 + 59_999, false],
    [1_000_000_000_000 + 60_000, false],
    [1_000_000_000_000 + 60_001, true],
    [1_000_000_000_000 - 1, false],
  ])('expiry %s -> %s', (expiry, fresh) => {
    expect(isTokenFresh(expiry)).toBe(fresh);
  });
});
