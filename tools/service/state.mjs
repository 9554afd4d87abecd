// Seeded demo data and the sign-in state of the stand-in service.
import { createHmac, randomBytes } from 'node:crypto';
import { unauthorized } from './router.mjs';

export const DEMO_USER = {
  userId: 'usr_demo_4f7a2c91e0',
  email: 'dana.reyes@vantiro.test',
  firstName: 'Dana',
  lastName: 'Reyes',
};

export const DEMO_WORKSPACES = [
  {
    membership: { organization_id: 'org_acme_7c1d', role_title: 'Account Executive' },
    organization: { name: 'Acme Sales', slug: 'acme' },
    usage: {
      liveSession: { minutesAllocated: 600, minutesUsed: 125, minutesRemaining: 475 },
      hasRealtimeCoachAddon: true,
    },
  },
  {
    membership: { organization_id: 'org_northwind_92ab', role_title: 'Sales Manager' },
    organization: { name: 'Northwind', slug: 'northwind' },
    usage: { liveSession: { minutesAllocated: null, minutesUsed: 0, minutesRemaining: null }, hasRealtimeCoachAddon: false },
  },
];

const b64url = (v) => Buffer.from(typeof v === 'string' ? v : JSON.stringify(v)).toString('base64url');

export function createState({ accessTtlSeconds = 3600 } = {}) {
  const signingKey = randomBytes(32);
  const state = {
    accessTtlSeconds,
    /** userId -> access-token lifetime of a test user */
    accessTtl: new Map(),
    users: new Map([[DEMO_USER.userId, { ...DEMO_USER }]]),
    /** userId -> workspace entries as "/workspaces" answers them (plus their usage) */
    workspaces: new Map([[DEMO_USER.userId, structuredClone(DEMO_WORKSPACES)]]),
    currentWorkspaceId: new Map([[DEMO_USER.userId, DEMO_WORKSPACES[0].membership.organization_id]]),
    /** device token -> { userId, status: "active" | "rotated" | "revoked" } */
    deviceTokens: new Map(),
    /** access token -> { userId, exp (seconds) } */
    accessTokens: new Map(),
    exchanges: 0,
    /** bodies of POST /analytics/track, in arrival order */
    analytics: [],
    /** scripted answers: { method, path, status, body, contentType, times } */
    faults: [],

    /** A further user with the seeded workspaces, so that tests do not share one sign-in. */
    /** `accessTtlSeconds` sets the lifetime of this user's access tokens. */
    addUser({ userId, email, firstName = 'Test', lastName = 'User', accessTtlSeconds } = {}) {
      const id = userId || `usr_test_${randomBytes(6).toString('hex')}`;
      const user = { userId: id, email: email || `${id}@vantiro.test`, firstName, lastName };
      state.users.set(id, user);
      if (Number.isFinite(accessTtlSeconds) && accessTtlSeconds > 0) state.accessTtl.set(id, accessTtlSeconds);
      state.workspaces.set(id, structuredClone(DEMO_WORKSPACES));
      state.currentWorkspaceId.set(id, DEMO_WORKSPACES[0].membership.organization_id);
      return user;
    },

    issueDeviceToken(userId) {
      const token = `dvt_${randomBytes(24).toString('base64url')}`;
      state.deviceTokens.set(token, { userId, status: 'active' });
      return token;
    },

    issueAccessToken(userId) {
      const now = Math.floor(Date.now() / 1000);
      const exp = now + (state.accessTtl.get(userId) ?? state.accessTtlSeconds);
      const head = `${b64url({ alg: 'HS256', typ: 'JWT' })}.${b64url({ sub: userId, iat: now, exp, jti: randomBytes(8).toString('hex') })}`;
      const token = `${head}.${createHmac('sha256', signingKey).update(head).digest('base64url')}`;
      state.accessTokens.set(token, { userId, exp });
      return token;
    },

    /** Rotation: the presented device token is spent, a new one is returned with the access token. */
    exchange(userId, deviceToken) {
      const entry = state.deviceTokens.get(deviceToken);
      if (!entry || entry.userId !== userId) throw unauthorized('device_token_invalid');
      if (entry.status === 'revoked') throw unauthorized('device_token_revoked');
      if (entry.status === 'rotated') throw unauthorized('device_token_rotated');
      entry.status = 'rotated';
      state.exchanges += 1;
      return { accessToken: state.issueAccessToken(userId), deviceToken: state.issueDeviceToken(userId) };
    },

    /** Revokes every device token of the user (the user's access tokens stay valid until they expire). */
    revokeDeviceTokens(userId) {
      let n = 0;
      for (const entry of state.deviceTokens.values()) {
        if (entry.userId === userId && entry.status === 'active') {
          entry.status = 'revoked';
          n += 1;
        }
      }
      return n;
    },

    /** The user of the request's bearer token; throws 401 when there is none or it has expired. */
    userOf(req) {
      const m = /^Bearer (.+)$/.exec(req.headers.authorization ?? '');
      const entry = m ? state.accessTokens.get(m[1]) : undefined;
      if (!entry || entry.exp * 1000 <= Date.now()) throw unauthorized('invalid_access_token');
      return state.users.get(entry.userId);
    },

    /** The user's workspace entry for an organisation id, or null when the user is no member. */
    workspaceOf(user, organizationId) {
      const list = state.workspaces.get(user.userId) ?? [];
      return list.find((w) => w.membership.organization_id === organizationId) ?? null;
    },
  };
  return state;
}
