import { afterEach, beforeEach, describe, expect, it } from 'vitest';

import { deleteCredential, getCredential, setCredential } from './credentials';
import { isPermissionGranted, requestPermission } from './notification';
import { openUrl } from './opener';
import { relaunch } from './process';
import { getStore, loadStore, resetStoresForTests } from './store';
import { installFakeShell, type FakeShell } from '../testing/fakeShell';

// The native store's answers: one object per file, `get` as [value, exists].
function nativeStores(shell: FakeShell) {
  const files = new Map<string, Map<string, unknown>>();
  const rids: string[] = [];
  const byRid = (a: Record<string, unknown>) => files.get(rids[Number(a.rid) - 1])!;
  shell.on('plugin:store|load', (a) => {
    const path = String(a.path);
    if (path.includes('/')) throw `invalid store file name: ${path}`;
    if (!files.has(path)) {
      files.set(path, new Map());
      rids.push(path);
    }
    return rids.indexOf(path) + 1;
  });
  shell.on('plugin:store|get_store', (a) => (files.has(String(a.path)) ? rids.indexOf(String(a.path)) + 1 : null));
  shell.on('plugin:store|get', (a) => {
    const m = byRid(a);
    return [m.has(String(a.key)) ? m.get(String(a.key)) : null, m.has(String(a.key))];
  });
  shell.on('plugin:store|set', (a) => {
    if (!('value' in a)) throw 'missing value';
    byRid(a).set(String(a.key), a.value);
    return null;
  });
  shell.on('plugin:store|keys', (a) => [...byRid(a).keys()]);
  shell.on('plugin:store|entries', (a) => [...byRid(a).entries()]);
  shell.on('plugin:store|delete', (a) => byRid(a).delete(String(a.key)));
  shell.on('plugin:store|save', () => null);
  return files;
}

describe('store', () => {
  let shell: FakeShell;
  beforeEach(() => {
    resetStoresForTests();
    shell = installFakeShell();
  });
  afterEach(() => shell.uninstall());

  it('loads a file once per page and tells absent keys from stored nulls', async () => {
    const files = nativeStores(shell);
    const [a, b] = await Promise.all([loadStore('settings.json'), loadStore('settings.json')]);
    expect(a).toBe(b);
    expect(shell.callsOf('plugin:store|load')).toEqual([{ path: 'settings.json' }]);

    expect(await a.get('settings')).toBeUndefined();
    await a.set('settings', { pendingUpdateVersion: null });
    await a.set('gone', undefined); // stored as null, never dropped from the call
    expect(await a.get('settings')).toEqual({ pendingUpdateVersion: null });
    expect(await a.get('gone')).toBeNull();
    expect(files.get('settings.json')!.get('gone')).toBeNull();
    expect(await a.keys()).toEqual(['settings', 'gone']);
    expect(await a.entries()).toEqual([
      ['settings', { pendingUpdateVersion: null }],
      ['gone', null],
    ]);
    expect(await a.delete('gone')).toBe(true);
    await a.save();
    expect(shell.callsOf('plugin:store|save')).toEqual([{ rid: 1 }]);
  });

  it('names a store by the handle the shell gave, shared with what others loaded', async () => {
    nativeStores(shell);
    expect(await getStore('session-x.json')).toBeNull();
    await loadStore('settings.json');
    const other = await loadStore('session-x.json');
    await other.set('session', 1);
    const again = await getStore('session-x.json');
    expect(await again!.get('session')).toBe(1);
    expect(shell.callsOf('plugin:store|set')).toEqual([{ rid: 2, key: 'session', value: 1 }]);
  });

  it('rejects with the shell text and tries again on the next load', async () => {
    let fail = true;
    shell.on('plugin:store|load', () => {
      if (fail) throw 'cannot read';
      return 7;
    });
    await expect(loadStore('settings.json')).rejects.toBe('cannot read');
    fail = false;
    expect((await loadStore('settings.json')).path).toBe('settings.json');
    expect(shell.callsOf('plugin:store|load')).toHaveLength(2);
  });
});

describe('opener, credentials, notification, process', () => {
  let shell: FakeShell;
  beforeEach(() => {
    shell = installFakeShell();
  });
  afterEach(() => shell.uninstall());

  it('opens a URL and passes a refusal on as it is', async () => {
    shell.on('plugin:opener|open_url', (a) => {
      if (!String(a.url).startsWith('https://')) throw `Not allowed to open url ${a.url}`;
      return null;
    });
    await expect(openUrl('https://example.com/a')).resolves.toBeUndefined();
    await expect(openUrl('file:///etc/passwd')).rejects.toBe('Not allowed to open url file:///etc/passwd');
    expect(shell.callsOf('plugin:opener|open_url')).toEqual([{ url: 'https://example.com/a' }, { url: 'file:///etc/passwd' }]);
  });

  it('keeps credentials by key', async () => {
    const secrets = new Map<string, string>();
    shell.on('plugin:credentials|get', (a) => secrets.get(String(a.key)) ?? null);
    shell.on('plugin:credentials|set', (a) => (secrets.set(String(a.key), String(a.value)), null));
    shell.on('plugin:credentials|delete', (a) => (secrets.delete(String(a.key)), null));
    expect(await getCredential('session-x.json/deviceToken')).toBeNull();
    await setCredential('session-x.json/deviceToken', 'd-1');
    expect(await getCredential('session-x.json/deviceToken')).toBe('d-1');
    await deleteCredential('session-x.json/deviceToken');
    expect(await getCredential('session-x.json/deviceToken')).toBeNull();
    expect(shell.callsOf('plugin:credentials|set')).toEqual([{ key: 'session-x.json/deviceToken', value: 'd-1' }]);
  });

  it('asks for the notification permission and relaunches', async () => {
    shell.on('plugin:notification|is_permission_granted', () => false);
    shell.on('plugin:notification|request_permission', () => 'denied');
    shell.on('plugin:process|restart', () => new Promise(() => {}));
    expect(await isPermissionGranted()).toBe(false);
    expect(await requestPermission()).toBe('denied');
    void relaunch();
    expect(shell.callsOf('plugin:process|restart')).toEqual([{}]);
  });
});
