import { createSessionStore, emptyRecord, sessionFileName, sessionStore } from './sessionStore';
import { installRecordShell, type RecordShell } from '../testing/recordShell';
import type { Workspace } from './types';

describe('sessionFileName', () => {
  it.each([
    ['https://API.Example-Host.com:8443', 'session-api-example-host-com-8443.json'],
    ['http://127.0.0.1:8787', 'session-127-0-0-1-8787.json'],
    ['https://api.vantiro.example', 'session-api-vantiro-example.json'],
    ['https://api.example.com:443', 'session-api-example-com.json'],
    ['not a url', 'session-default.json'],
    ['', 'session-default.json'],
    ['file:///tmp/x', 'session-default.json'],
  ])('%s -> %s', (origin, name) => {
    expect(sessionFileName(origin)).toBe(name);
  });
});

describe('sessionStore', () => {
  let shell: RecordShell;
  const file = () => shell.files.get(sessionStore.fileName)?.get('session') as Record<string, unknown> | undefined;
  const secretKey = (field: string) => `${sessionStore.fileName}:${field}`;
  const ws: Workspace = { organizationId: 'org-1', name: 'One', slug: null, roleTitle: 'Rep' };

  beforeEach(() => {
    shell = installRecordShell();
  });
  afterEach(() => shell.uninstall());

  it('reads the empty record when nothing is stored', async () => {
    expect(await sessionStore.read()).toEqual(emptyRecord());
    expect(emptyRecord().workspaces).toEqual([]);
  });

  it('keeps the tokens in the credential store and never in the file', async () => {
    await sessionStore.update({ userId: 'user-123456789' });
    await sessionStore.setDeviceToken('device-secret', 'http://127.0.0.1:8787');
    await sessionStore.update({ cachedAccessToken: 'access-secret', cachedTokenExpiry: 42 });

    expect(shell.secrets.get(secretKey('deviceToken'))).toBe('device-secret');
    expect(shell.secrets.get(secretKey('cachedAccessToken'))).toBe('access-secret');
    const stored = JSON.stringify([...shell.files.entries()].map(([n, m]) => [n, [...m.entries()]]));
    expect(stored).not.toContain('device-secret');
    expect(stored).not.toContain('access-secret');
    expect(file()).not.toHaveProperty('deviceToken');
    expect(file()).not.toHaveProperty('cachedAccessToken');

    expect(await sessionStore.read()).toEqual({
      ...emptyRecord(),
      userId: 'user-123456789',
      deviceToken: 'device-secret',
      deviceTokenApiUrl: 'http://127.0.0.1:8787',
      cachedAccessToken: 'access-secret',
      cachedTokenExpiry: 42,
    });
  });

  it('patches shallowly and keeps the other fields', async () => {
    await sessionStore.update({ userId: 'u1', workspaces: [ws], orgId: 'org-1', cachedTokenExpiry: 7 });
    await sessionStore.update({ orgId: 'org-2' });
    const r = await sessionStore.read();
    expect(r).toMatchObject({ userId: 'u1', workspaces: [ws], orgId: 'org-2', cachedTokenExpiry: 7 });
  });

  it('keeps both of two patches made at the same moment', async () => {
    await Promise.all([
      sessionStore.update({ userId: 'u1' }),
      sessionStore.update({ orgId: 'org-1' }),
      sessionStore.setDeviceToken('d1', 'http://127.0.0.1:8787'),
      sessionStore.update({ workspaces: [ws] }),
    ]);
    expect(await sessionStore.read()).toMatchObject({
      userId: 'u1',
      orgId: 'org-1',
      deviceToken: 'd1',
      workspaces: [ws],
    });
  });

  it('moves a token found in the file into the credential store', async () => {
    shell.files.set(sessionStore.fileName, new Map([['session', { ...emptyRecord(), userId: 'u1', deviceToken: 'legacy-device', cachedAccessToken: null }]]));
    const r = await sessionStore.read();
    expect(r.deviceToken).toBe('legacy-device');
    expect(r.userId).toBe('u1');
    expect(shell.secrets.get(secretKey('deviceToken'))).toBe('legacy-device');
    expect(file()).not.toHaveProperty('deviceToken');
    expect(file()).not.toHaveProperty('cachedAccessToken');
    expect(file()).toMatchObject({ userId: 'u1' });
  });

  it('ignores a device token recorded for another service origin', async () => {
    await sessionStore.setDeviceToken('d1', 'https://other.example');
    expect(await sessionStore.getDeviceToken('http://127.0.0.1:8787')).toBeNull();
    expect(await sessionStore.getDeviceToken('https://other.example')).toBe('d1');
    await sessionStore.update({ deviceTokenApiUrl: null });
    expect(await sessionStore.getDeviceToken('http://127.0.0.1:8787')).toBe('d1');
  });

  it('clear empties the record and removes both tokens', async () => {
    await sessionStore.update({ userId: 'u1', cachedAccessToken: 'a', orgId: 'o', workspaces: [ws] });
    await sessionStore.setDeviceToken('d1', 'http://127.0.0.1:8787');
    await sessionStore.clear();
    expect(await sessionStore.read()).toEqual(emptyRecord());
    expect(shell.secrets.size).toBe(0);
    expect(file()).toEqual({ deviceTokenApiUrl: null, userId: null, cachedTokenExpiry: null, user: null, workspaces: [], orgId: null });
  });

  it('keeps records of different service hosts apart', async () => {
    const other = createSessionStore(sessionFileName('https://staging.example'));
    await other.update({ userId: 'staging-user' });
    await other.setDeviceToken('staging-device', 'https://staging.example');
    expect(await sessionStore.read()).toEqual(emptyRecord());
    expect((await other.read()).deviceToken).toBe('staging-device');
  });

  it('rejects, and writes nothing, when the credential store fails', async () => {
    await sessionStore.update({ userId: 'u1' });
    shell.failCredentials('Cannot unlock the keyring');
    await expect(sessionStore.read()).rejects.toBe('Cannot unlock the keyring');
    await expect(sessionStore.setDeviceToken('d1', 'http://127.0.0.1:8787')).rejects.toBe('Cannot unlock the keyring');
    shell.failCredentials(null);
    expect(await sessionStore.read()).toEqual({ ...emptyRecord(), userId: 'u1' });
  });
});
