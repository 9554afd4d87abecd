// Secrets of the page (sign-in tokens) in the operating system's credential store, never in
// a store file. Without a credential store the shell keeps them in memory for the life of the
// process. Both windows see the same entries.
import { invoke } from './bridge';

/** The secret stored under `key`, or null when there is none. */
export function getCredential(key: string): Promise<string | null> {
  return invoke<string | null>('plugin:credentials|get', { key }).then((v) => (typeof v === 'string' ? v : null));
}

export async function setCredential(key: string, value: string): Promise<void> {
  await invoke('plugin:credentials|set', { key, value });
}

/** Removes the entry; removing an absent one succeeds. */
export async function deleteCredential(key: string): Promise<void> {
  await invoke('plugin:credentials|delete', { key });
}
