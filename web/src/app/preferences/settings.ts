// The user's settings: one object under "settings" in the shell's store file "settings.json".
import { invoke } from '../../platform/bridge';

export interface AppSettings {
  screenCaptureProtection: boolean | null;
  widgetScreenCaptureProtection: boolean | null;
  autoDownloadUpdates: boolean | null;
  autoOpenWidgetOnMeetingStart: boolean | null;
  pendingUpdateVersion: string | null;
  /** Members written by other versions of the program are kept and written back. */
  [other: string]: unknown;
}

export const SETTINGS_FILE = 'settings.json';
export const SETTINGS_KEY = 'settings';

export const defaultSettings: Readonly<AppSettings> = Object.freeze({
  screenCaptureProtection: true,
  widgetScreenCaptureProtection: true,
  autoDownloadUpdates: true,
  autoOpenWidgetOnMeetingStart: false,
  pendingUpdateVersion: null,
});

/**
 * Lays the stored object over the defaults member by member. A stored member wins even
 * when it is null; anything that is not a JSON object counts as absent.
 */
export function mergeSettings(stored: unknown): AppSettings {
  const base: AppSettings = { ...defaultSettings };
  if (!stored || typeof stored !== 'object' || Array.isArray(stored)) return base;
  return { ...base, ...(stored as Record<string, unknown>) } as AppSettings;
}

// --- the store file -----------------------------------------------------------------------

let rid: Promise<number> | null = null;
function settingsFile(): Promise<number> {
  if (!rid) {
    rid = invoke<number>('plugin:store|load', { path: SETTINGS_FILE });
    rid.catch(() => {
      rid = null; // try again on the next use
    });
  }
  return rid;
}

async function readStored(): Promise<unknown> {
  const id = await settingsFile();
  const [value, exists] = await invoke<[unknown, boolean]>('plugin:store|get', { rid: id, key: SETTINGS_KEY });
  return exists ? value : undefined;
}

// Every read and update of this page runs one after the other, so two updates made at the
// same moment (a toggle while the updater stores its version) both keep their member.
let queue: Promise<unknown> = Promise.resolve();
function serial<T>(job: () => Promise<T>): Promise<T> {
  const run = queue.then(job, job);
  queue = run.catch(() => undefined);
  return run;
}

export const settingsStore = {
  /** The stored settings laid over the defaults. */
  read(): Promise<AppSettings> {
    return serial(async () => mergeSettings(await readStored()));
  },
  /** Reads, lays `patch` over the result, stores it under "settings" and saves the file. */
  update(patch: Partial<AppSettings>): Promise<AppSettings> {
    return serial(async () => {
      const next = { ...mergeSettings(await readStored()), ...patch } as AppSettings;
      const id = await settingsFile();
      await invoke('plugin:store|set', { rid: id, key: SETTINGS_KEY, value: next });
      await invoke('plugin:store|save', { rid: id });
      return next;
    });
  },
};

/** Test hook: forget the opened file (a fresh page). */
export function resetSettingsFileForTests(): void {
  rid = null;
  queue = Promise.resolve();
}
