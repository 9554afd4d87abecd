// The user's settings: one object under "settings" in the shell's store file "settings.json".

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
