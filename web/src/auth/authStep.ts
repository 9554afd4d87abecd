// The start-up decision: what the stored session allows without asking the service.
import { isTokenFresh } from './tokens';

export type AuthStep =
  | { kind: 'use-cached'; accessToken: string }
  | { kind: 'exchange'; userId: string; deviceToken: string }
  | { kind: 'fallthrough' };

export function decideAuthStep(
  cachedAccessToken: string | null,
  cachedTokenExpiry: number | null,
  deviceToken: string | null,
  userId: string | null,
): AuthStep {
  if (cachedAccessToken && isTokenFresh(cachedTokenExpiry)) return { kind: 'use-cached', accessToken: cachedAccessToken };
  if (deviceToken && userId) return { kind: 'exchange', userId, deviceToken };
  return { kind: 'fallthrough' };
}
