// The device-token exchange.
import { reportException } from '../analytics';
import { cutAccessToken, cutId } from './logCuts';

export type ExchangeResult =
  | { ok: true; accessToken: string; deviceToken: string }
  | { ok: false; revoked: boolean };

/** Trades the device token for an access token and a new device token. Never throws. */
export async function exchangeDeviceToken(apiOrigin: string, userId: string, deviceToken: string): Promise<ExchangeResult> {
  const tag = `[auth:exchange] userId=${cutId(userId)} token=${cutId(deviceToken)}`;
  const url = `${apiOrigin}/auth/device/token`;
  try {
    console.log(`${tag} → POST ${url}`);
    const res = await fetch(url, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ userId, deviceToken }),
    });
    console.log(`${tag} ← HTTP ${res.status}`);

    if (res.status === 401) {
      let message = '';
      try {
        const body = await res.json();
        if (typeof body?.message === 'string') message = body.message;
      } catch {
        message = '';
      }
      const revoked = message.startsWith('device_token_');
      console.warn(`${tag} 401 revoked=${revoked} message="${message}"`);
      reportException(`device token exchange 401: ${message || 'no message'}`, {
        source: 'auth',
        auth_stage: 'exchange',
        status: 401,
        revoked,
      });
      return { ok: false, revoked };
    }
    if (res.status < 200 || res.status > 299) {
      console.warn(`${tag} HTTP ${res.status} (transient)`);
      reportException(`device token exchange failed: HTTP ${res.status}`, {
        source: 'auth',
        auth_stage: 'exchange',
        status: res.status,
      });
      return { ok: false, revoked: false };
    }

    const body = await res.json();
    const accessToken = typeof body?.accessToken === 'string' ? body.accessToken : '';
    const newDeviceToken = typeof body?.deviceToken === 'string' ? body.deviceToken : '';
    if (!accessToken || !newDeviceToken) {
      const keys = body && typeof body === 'object' ? Object.keys(body) : [];
      console.warn(`${tag} missing fields in response`, keys);
      reportException('device token exchange returned an incomplete body', {
        source: 'auth',
        auth_stage: 'exchange',
        status: res.status,
        body_keys: keys,
      });
      return { ok: false, revoked: false };
    }
    console.log(`${tag} ✓ got accessToken (${cutAccessToken(accessToken)})`);
    return { ok: true, accessToken, deviceToken: newDeviceToken };
  } catch (e) {
    console.error(`${tag} network error`, e);
    reportException(e, { source: 'auth', auth_stage: 'exchange', status: 0, network_error: true });
    return { ok: false, revoked: false };
  }
}
