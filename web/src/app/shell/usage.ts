// Meeting minutes of the workspace: the usage reply, the credits shown in the user menu.

export interface LiveSessionUsage {
  minutesAllocated: number | null;
  minutesUsed: number;
  minutesRemaining: number | null;
}

/** Reply of GET /usage. */
export interface FeatureUsage {
  liveSession?: Partial<LiveSessionUsage> | null;
  hasRealtimeCoachAddon?: boolean;
}

export interface UsageValues {
  liveSession: LiveSessionUsage | null;
  minutesAllocated: number | null;
  minutesUsed: number;
  minutesRemaining: number | null;
  hasMinutesLimit: boolean;
  minutesExhausted: boolean;
  hasRealtimeCoachAddon: boolean;
}

export interface CreditsInfo {
  remaining: number;
  limit: number;
  isExhausted: boolean;
  lowThreshold: number;
}

export const LOW_CREDITS_MINUTES = 30;

const numberOrNull = (v: unknown): number | null => (typeof v === 'number' && Number.isFinite(v) ? v : null);

/** Reads a usage reply defensively: members of the wrong type count as absent. */
export function usageValues(reply: FeatureUsage | null | undefined): UsageValues {
  const raw = reply && typeof reply === 'object' ? reply : {};
  const ls = raw.liveSession && typeof raw.liveSession === 'object' ? raw.liveSession : null;
  const liveSession: LiveSessionUsage | null = ls
    ? {
        minutesAllocated: numberOrNull(ls.minutesAllocated),
        minutesUsed: numberOrNull(ls.minutesUsed) ?? 0,
        minutesRemaining: numberOrNull(ls.minutesRemaining),
      }
    : null;
  const minutesAllocated = liveSession?.minutesAllocated ?? null;
  const minutesRemaining = liveSession?.minutesRemaining ?? null;
  const hasMinutesLimit = minutesAllocated !== null && minutesAllocated > 0;
  return {
    liveSession,
    minutesAllocated,
    minutesUsed: liveSession?.minutesUsed ?? 0,
    minutesRemaining,
    hasMinutesLimit,
    minutesExhausted: hasMinutesLimit && minutesRemaining !== null && minutesRemaining <= 0,
    hasRealtimeCoachAddon: raw.hasRealtimeCoachAddon === true,
  };
}

/** The credits of the user menu, or null when the workspace shows none. */
export function creditsFromUsage(u: UsageValues): CreditsInfo | null {
  if (!u.hasRealtimeCoachAddon || !u.hasMinutesLimit || u.minutesAllocated === null) return null;
  return {
    remaining: u.minutesRemaining ?? 0,
    limit: u.minutesAllocated,
    isExhausted: u.minutesExhausted,
    lowThreshold: LOW_CREDITS_MINUTES,
  };
}

export function creditsAreLow(c: CreditsInfo): boolean {
  return c.remaining <= c.lowThreshold;
}

/** The translation key (under "credits") and values of the usage label. */
export function usageLabelMessage(c: CreditsInfo): { key: 'minutesLeft' | 'minutesUsage'; values: Record<string, number> } {
  if (creditsAreLow(c)) return { key: 'minutesLeft', values: { remaining: c.remaining } };
  return { key: 'minutesUsage', values: { remaining: c.remaining, allocated: c.limit } };
}

/** Percentage of the ring, 0..100. */
export function creditsRingValue(c: CreditsInfo): number {
  if (c.limit <= 0) return 0;
  const v = (c.remaining / c.limit) * 100;
  if (!Number.isFinite(v)) return 0;
  return Math.min(100, Math.max(0, v));
}

export function creditsRingColor(c: CreditsInfo): 'red' | 'orange' | 'teal' {
  if (c.isExhausted) return 'red';
  if (creditsAreLow(c)) return 'orange';
  return 'teal';
}
