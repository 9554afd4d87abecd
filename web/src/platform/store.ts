// The shell's key-value store: named JSON files of the app data directory, one instance per
// file for the whole application (both windows and the native code see the same values).
// A change is saved by the shell 100 ms after it is made and when the app exits; `save`
// writes it at once.
import { invoke } from './bridge';

export interface Store {
  /** The file name, as given to `loadStore`. */
  readonly path: string;
  /** The value under `key`, or undefined when the key is absent (a stored null is null). */
  get<T = unknown>(key: string): Promise<T | undefined>;
  set(key: string, value: unknown): Promise<void>;
  has(key: string): Promise<boolean>;
  /** True when the key was there. */
  delete(key: string): Promise<boolean>;
  clear(): Promise<void>;
  /** Empties the store (a store has no defaults). */
  reset(): Promise<void>;
  /** In the order the keys were first set. */
  keys(): Promise<string[]>;
  values<T = unknown>(): Promise<T[]>;
  entries<T = unknown>(): Promise<[string, T][]>;
  length(): Promise<number>;
  /** Reads the file again; changes not yet saved are dropped. */
  reload(): Promise<void>;
  /** Writes the file now (whole, atomically). */
  save(): Promise<void>;
}

function handle(path: string, rid: number): Store {
  const call = <T>(op: string, args: Record<string, unknown> = {}) => invoke<T>(`plugin:store|${op}`, { rid, ...args });
  return {
    path,
    async get<T>(key: string) {
      const [value, exists] = await call<[T, boolean]>('get', { key });
      return exists ? value : undefined;
    },
    async set(key, value) {
      await call('set', { key, value: value === undefined ? null : value });
    },
    has: (key) => call<boolean>('has', { key }),
    delete: (key) => call<boolean>('delete', { key }),
    async clear() {
      await call('clear');
    },
    async reset() {
      await call('reset');
    },
    keys: () => call<string[]>('keys'),
    values: <T>() => call<T[]>('values'),
    entries: <T>() => call<[string, T][]>('entries'),
    length: () => call<number>('length'),
    async reload() {
      await call('reload');
    },
    async save() {
      await call('save');
    },
  };
}

const loaded = new Map<string, Promise<Store>>();

/**
 * Opens the store of `path`, a plain file name ("settings.json"). The shell reads the file
 * once per process; a file that is missing or cannot be read counts as empty.
 */
export function loadStore(path: string): Promise<Store> {
  let store = loaded.get(path);
  if (!store) {
    store = invoke<number>('plugin:store|load', { path }).then((rid) => handle(path, rid));
    loaded.set(path, store);
    store.catch(() => loaded.delete(path)); // the next call tries again
  }
  return store;
}

/** The store of `path` when some page or the native code has loaded it already, else null. */
export async function getStore(path: string): Promise<Store | null> {
  const rid = await invoke<number | null>('plugin:store|get_store', { path });
  return rid === null || rid === undefined ? null : handle(path, rid);
}

/** Test hook: forget the handles of this page. */
export function resetStoresForTests(): void {
  loaded.clear();
}
