// Access-token helpers: the expiry inside a JWT and the freshness margin.

const FRESH_MARGIN_MS = 60_000;

/** The token's `exp` in milliseconds since the epoch; 0 when it cannot be read. */
export function tokenExpiryMs(token: string): number {
  try {
    const part = token.split('.')[1];
    if (!part) return 0;
    let b64 = part.replace(/-/g, '+').replace(/_/g, '/');
    while (b64.length % 4 !== 0) b64 += '=';
    const payload = JSON.parse(atob(b64));
    return typeof payload?.exp === 'number' ? payload.exp * 1000 : 0;
  } catch {
    return 0;
  }
}

/** True while the expiry lies more than a minute ahead. */
export function isTokenFresh(expiry: number | null | undefined): boolean {
  if (!expiry) return false;
  return Date.now() < expiry - FRESH_MARGIN_MS;
}
