// The user's settings: one object under "settings" in the shell's store file "settings.json".
import { loadStore } from '../platform/store';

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
    return serial(async () => mergeSettings(await (await loadStore(SETTINGS_FILE)).get(SETTINGS_KEY)));
  },
  /** Reads, lays `patch` over the result, stores it under "settings" and saves the file. */
  update(patch: Partial<AppSettings>): Promise<AppSettings> {
    return serial(async () => {
      const store = await loadStore(SETTINGS_FILE);
      const next = { ...mergeSettings(await store.get(SETTINGS_KEY)), ...patch } as AppSettings;
      await store.set(SETTINGS_KEY, next);
      await store.save();
      return next;
    });
  },
};

/** Test hook: a fresh page. */
export function resetSettingsQueueForTests(): void {
  queue = Promise.resolve();
}
