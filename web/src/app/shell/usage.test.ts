import { describe, expect, it } from 'vitest';
import {
  creditsFromUsage,
  creditsRingColor,
  creditsRingValue,
  usageLabelMessage,
  usageValues,
  type FeatureUsage,
} from './usage';
import { userIdentity } from './identity';

const usage = (remaining: number | null, allocated: number | null, addon = true): FeatureUsage => ({
  liveSession: { minutesAllocated: allocated, minutesRemaining: remaining, minutesUsed: 0 },
  hasRealtimeCoachAddon: addon,
});

describe('credits of the user menu', () => {
  it.each([
    // remaining, allocated, ring colour, ring value, label key, label values
    [25, 120, 'orange', 20.83, 'minutesLeft', { remaining: 25 }],
    [30, 120, 'orange', 25, 'minutesLeft', { remaining: 30 }],
    [45, 120, 'teal', 37.5, 'minutesUsage', { remaining: 45, allocated: 120 }],
    [0, 120, 'red', 0, 'minutesLeft', { remaining: 0 }],
    [-5, 120, 'red', 0, 'minutesLeft', { remaining: -5 }],
    [200, 120, 'teal', 100, 'minutesUsage', { remaining: 200, allocated: 120 }],
  ] as const)('%s of %s min', (remaining, allocated, color, value, key, values) => {
    const c = creditsFromUsage(usageValues(usage(remaining, allocated)))!;
    expect(c).not.toBeNull();
    expect(creditsRingColor(c)).toBe(color);
    expect(creditsRingValue(c)).toBeCloseTo(value, 1);
    expect(usageLabelMessage(c)).toEqual({ key, values });
  });

  it.each<[string, FeatureUsage | null | undefined]>([
    ['no add-on', usage(45, 120, false)],
    ['zero allocated', usage(0, 0)],
    ['allocation unknown', usage(10, null)],
    ['no liveSession', { hasRealtimeCoachAddon: true }],
    ['no reply', undefined],
    ['fields of the wrong type', { liveSession: { minutesAllocated: '120' as never }, hasRealtimeCoachAddon: 'yes' as never }],
  ])('no credits: %s', (_, reply) => {
    expect(creditsFromUsage(usageValues(reply))).toBeNull();
  });

  it('derives the limit and exhaustion, with remaining unknown counted as 0 left', () => {
    const u = usageValues({ liveSession: { minutesAllocated: 60 }, hasRealtimeCoachAddon: true });
    expect(u).toMatchObject({ minutesUsed: 0, hasMinutesLimit: true, minutesExhausted: false });
    expect(creditsFromUsage(u)).toEqual({ remaining: 0, limit: 60, isExhausted: false, lowThreshold: 30 });
  });
});

describe('user identity', () => {
  it.each([
    [{ email: 'ada@x.io', firstName: 'Ada', lastName: 'Lovelace' }, 'Ada Lovelace', 'AL'],
    [{ email: 'ada@x.io', firstName: 'ada', lastName: null }, 'ada', 'A'],
    [{ email: 'ada@x.io', firstName: null, lastName: 'Lovelace' }, 'Lovelace', 'L'],
    [{ email: 'ada@x.io', firstName: null, lastName: null }, 'ada@x.io', 'A'],
    [{ email: 'bob@x.io', firstName: '  ', lastName: '' }, 'bob@x.io', 'B'],
  ])('%o', (user, displayName, initials) => {
    expect(userIdentity(user)).toEqual({ displayName, email: user.email, initials });
  });
});
