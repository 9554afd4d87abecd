import { decideAuthStep } from './authStep';

const NOW = 1_000_000_000_000;

describe('decideAuthStep', () => {
  beforeEach(() => {
    vi.useFakeTimers();
    vi.setSystemTime(NOW);
  });
  afterEach(() => vi.useRealTimers());

  it.each([
    ['fresh cached token', 'A', NOW + 120_000, 'D', 'U', { kind: 'use-cached', accessToken: 'A' }],
    ['fresh cached token, no device token', 'A', NOW + 120_000, null, null, { kind: 'use-cached', accessToken: 'A' }],
    ['cached token 30 s from expiry', 'A', NOW + 30_000, 'D', 'U', { kind: 'exchange', userId: 'U', deviceToken: 'D' }],
    ['cached token without expiry', 'A', 0, 'D', 'U', { kind: 'exchange', userId: 'U', deviceToken: 'D' }],
    ['no cached token', null, null, 'D', 'U', { kind: 'exchange', userId: 'U', deviceToken: 'D' }],
    ['device token without user id', null, null, 'D', null, { kind: 'fallthrough' }],
    ['user id without device token', 'A', NOW - 1, null, 'U', { kind: 'fallthrough' }],
    ['nothing', null, null, null, null, { kind: 'fallthrough' }],
  ])('%s', (_n, cached, expiry, device, user, step) => {
    expect(decideAuthStep(cached, expiry, device, user)).toEqual(step);
  });
});
