// Test support: a fake shell holding key-value files and a credential store in memory.
import { installFakeShell, type FakeShell } from './fakeShell';

export interface RecordShell extends FakeShell {
  /** file name -> key -> value, as the shell's store holds it */
  files: Map<string, Map<string, unknown>>;
  /** credential key -> secret */
  secrets: Map<string, string>;
  /** Makes every credential call fail with this text (a locked or missing store); null to heal. */
  failCredentials(text: string | null): void;
}

// Store handles stay valid across fake shells, as pages cache them.
const rids: string[] = [];

export function installRecordShell(label: string | null = 'main'): RecordShell {
  const files = new Map<string, Map<string, unknown>>();
  const secrets = new Map<string, string>();
  let credentialError: string | null = null;
  const fileOf = (rid: unknown) => {
    const name = rids[Number(rid)];
    if (name === undefined) throw 'unknown store';
    if (!files.has(name)) files.set(name, new Map());
    return files.get(name)!;
  };
  const credential = <T,>(fn: () => T) => () => {
    if (credentialError) throw credentialError;
    return fn();
  };
  const shell = installFakeShell({
    label,
    commands: {
      'plugin:store|load': (a) => {
        const name = String(a.path);
        let rid = rids.indexOf(name);
        if (rid < 0) rid = rids.push(name) - 1;
        return rid;
      },
      'plugin:store|get': (a) => {
        const f = fileOf(a.rid);
        const key = String(a.key);
        return [f.has(key) ? structuredClone(f.get(key)) : null, f.has(key)];
      },
      'plugin:store|set': (a) => {
        fileOf(a.rid).set(String(a.key), structuredClone(a.value));
        return null;
      },
      'plugin:store|save': () => null,
      'plugin:credentials|get': (a) => credential(() => secrets.get(String(a.key)) ?? null)(),
      'plugin:credentials|set': (a) => credential(() => (secrets.set(String(a.key), String(a.value)), null))(),
      'plugin:credentials|delete': (a) => credential(() => (secrets.delete(String(a.key)), null))(),
    },
  }) as RecordShell;
  shell.files = files;
  shell.secrets = secrets;
  shell.failCredentials = (text) => {
    credentialError = text;
  };
  return shell;
}

/** An unsigned JWT whose payload is `payload`. */
export function fakeJwt(payload: Record<string, unknown>): string {
  const b64 = (v: unknown) => btoa(JSON.stringify(v)).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
  return `${b64({ alg: 'none', typ: 'JWT' })}.${b64(payload)}.sig`;
}
