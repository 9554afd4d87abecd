// The persisted sign-in record: one file of the shell's key-value store per service host,
// with the two tokens kept in the credential store under "<file name>:<field>".
import { deleteCredential, getCredential, setCredential } from '../platform/credentials';
import { loadStore, type Store } from '../platform/store';
import type { SessionRecord } from './types';
import { API_ORIGIN } from '../config';

const RECORD_KEY = 'session';
const TOKEN_FIELDS = ['deviceToken', 'cachedAccessToken'] as const;
type TokenField = (typeof TOKEN_FIELDS)[number];
type FileRecord = Omit<SessionRecord, TokenField>;

export function emptyRecord(): SessionRecord {
  return {
    deviceToken: null,
    deviceTokenApiUrl: null,
    userId: null,
    cachedAccessToken: null,
    cachedTokenExpiry: null,
    user: null,
    workspaces: [],
    orgId: null,
  };
}

/** "session-<host[-port]>.json" of the API origin; "session-default.json" when it has no host. */
export function sessionFileName(apiOrigin: string): string {
  let host = '';
  try {
    host = new URL(apiOrigin).host;
  } catch {
    host = '';
  }
  if (!host) return 'session-default.json';
  return `session-${host.replace(/[^A-Za-z0-9]/g, '-').toLowerCase()}.json`;
}

/** The record's device token when it was issued for `apiOrigin` (or for no recorded origin). */
export function deviceTokenFor(record: SessionRecord, apiOrigin: string): string | null {
  if (!record.deviceToken) return null;
  if (record.deviceTokenApiUrl && record.deviceTokenApiUrl !== apiOrigin) return null;
  return record.deviceToken;
}

// --- serialisation ------------------------------------------------------------------------

// Updates are serialised in this page by a queue, and across the two windows by a Web Lock
// where the webview has them; every update re-reads the shared record before it patches.
let tail: Promise<unknown> = Promise.resolve();

function serialised<T>(lockName: string, fn: () => Promise<T>): Promise<T> {
  const locks = typeof navigator !== 'undefined' ? navigator.locks : undefined;
  const run = locks ? () => locks.request(lockName, fn) as Promise<T> : fn;
  const result = tail.then(run, run);
  tail = result.catch(() => undefined);
  return result;
}

// --- the store ----------------------------------------------------------------------------

export interface SessionStore {
  readonly fileName: string;
  read(): Promise<SessionRecord>;
  update(patch: Partial<SessionRecord>): Promise<void>;
  clear(): Promise<void>;
  getDeviceToken(apiOrigin: string): Promise<string | null>;
  setDeviceToken(token: string, apiOrigin: string): Promise<void>;
  clearDeviceToken(): Promise<void>;
}

function withoutTokens(value: Record<string, unknown>): Record<string, unknown> {
  const copy = { ...value };
  for (const f of TOKEN_FIELDS) delete copy[f];
  return copy;
}

export function createSessionStore(fileName: string): SessionStore {
  const recordFile = () => loadStore(fileName);
  const credentialKey = (field: TokenField) => `${fileName}:${field}`;
  const lockName = `vantiro:${fileName}`;

  async function putToken(field: TokenField, value: string | null): Promise<void> {
    if (value) await setCredential(credentialKey(field), value);
    else await deleteCredential(credentialKey(field));
  }

  // Reads the file part; a token still found in the file moves to the credential store.
  async function readFile(f: Store): Promise<FileRecord> {
    const stored = await f.get(RECORD_KEY);
    if (!stored || typeof stored !== 'object' || Array.isArray(stored)) {
      return withoutTokens(emptyRecord() as unknown as Record<string, unknown>) as FileRecord;
    }
    const raw = stored as Record<string, unknown>;
    const legacy = TOKEN_FIELDS.filter((t) => t in raw);
    if (legacy.length > 0) {
      for (const t of legacy) {
        const v = raw[t];
        if (typeof v === 'string' && v) await putToken(t, v);
      }
      await f.set(RECORD_KEY, withoutTokens(raw));
      await f.save();
    }
    const record = { ...emptyRecord(), ...withoutTokens(raw) } as SessionRecord;
    if (!Array.isArray(record.workspaces)) record.workspaces = [];
    return withoutTokens(record as unknown as Record<string, unknown>) as FileRecord;
  }

  async function readWhole(): Promise<SessionRecord> {
    const f = await recordFile();
    const rest = await readFile(f);
    const [deviceToken, cachedAccessToken] = await Promise.all(
      TOKEN_FIELDS.map((t) => getCredential(credentialKey(t))),
    );
    return { ...emptyRecord(), ...rest, deviceToken: deviceToken ?? null, cachedAccessToken: cachedAccessToken ?? null };
  }

  const store: SessionStore = {
    fileName,
    read: () => serialised(lockName, readWhole),
    update: (patch) =>
      serialised(lockName, async () => {
        const f = await recordFile();
        const current = await readFile(f);
        for (const t of TOKEN_FIELDS) if (t in patch) await putToken(t, patch[t] ?? null);
        const next = { ...current, ...withoutTokens(patch as Record<string, unknown>) };
        await f.set(RECORD_KEY, next);
        await f.save();
      }),
    clear: () =>
      serialised(lockName, async () => {
        const f = await recordFile();
        for (const t of TOKEN_FIELDS) await putToken(t, null);
        await f.set(RECORD_KEY, withoutTokens(emptyRecord() as unknown as Record<string, unknown>));
        await f.save();
      }),
    async getDeviceToken(apiOrigin) {
      return deviceTokenFor(await store.read(), apiOrigin);
    },
    setDeviceToken: (token, apiOrigin) => store.update({ deviceToken: token, deviceTokenApiUrl: apiOrigin }),
    clearDeviceToken: () => store.update({ deviceToken: null, deviceTokenApiUrl: null }),
  };
  return store;
}

export const sessionStore = createSessionStore(sessionFileName(API_ORIGIN));
