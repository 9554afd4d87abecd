// The page's single-flight renewal of the access token by the device-token exchange.
import { API_ORIGIN } from '../config';
import { authStore } from './authStore';
import { exchangeDeviceToken } from './deviceToken';
import { deviceTokenFor, sessionStore } from './sessionStore';
import { isTokenFresh, tokenExpiryMs } from './tokens';

let inFlight: Promise<string | null> | null = null;

/**
 * A new access token, or null when there is none to be had. Concurrent callers share one
 * exchange. A revoked device token empties the record and clears the page's token.
 */
export function refreshAccessToken(): Promise<string | null> {
  if (inFlight) return inFlight;
  const run = (async () => {
    try {
      return await acrossWindows(renew);
    } finally {
      inFlight = null;
    }
  })();
  inFlight = run;
  return run;
}

// Every exchange rotates the device token, so the two windows must not exchange the same
// one at once: the loser's old token would read as revoked. Where the webview has Web
// Locks the exchange holds one, and a token that the other window renewed meanwhile is taken.
function acrossWindows<T>(fn: () => Promise<T>): Promise<T> {
  const locks = typeof navigator !== 'undefined' ? navigator.locks : undefined;
  return locks ? (locks.request('vantiro:token-exchange', fn) as Promise<T>) : fn();
}

async function renew(): Promise<string | null> {
  const record = await sessionStore.read();
  const held = authStore.getState().accessToken;
  if (record.cachedAccessToken && record.cachedAccessToken !== held && isTokenFresh(record.cachedTokenExpiry)) {
    authStore.getState().setAccessToken(record.cachedAccessToken);
    return record.cachedAccessToken;
  }
  const deviceToken = deviceTokenFor(record, API_ORIGIN);
  const userId = record.userId;
  if (!deviceToken || !userId) return null;

  const result = await exchangeDeviceToken(API_ORIGIN, userId, deviceToken);
  if (result.ok) {
    await sessionStore.update({ cachedAccessToken: result.accessToken, cachedTokenExpiry: tokenExpiryMs(result.accessToken) });
    authStore.getState().setAccessToken(result.accessToken);
    try {
      await sessionStore.setDeviceToken(result.deviceToken || deviceToken, API_ORIGIN);
    } catch (e) {
      console.error('[auth:exchange] could not store the rotated device token', e);
    }
    return result.accessToken;
  }
  if (result.revoked) {
    await sessionStore.clearDeviceToken();
    await sessionStore.clear();
    authStore.getState().setAccessToken(null);
  }
  return null;
}

/** Test hook: forget a refresh left in flight. */
export function resetRefreshForTests(): void {
  inFlight = null;
}
