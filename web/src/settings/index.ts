// The user's stored settings ("settings.json"), read and written by the preferences and the updater.
export { defaultSettings, mergeSettings, resetSettingsQueueForTests, settingsStore, SETTINGS_FILE, SETTINGS_KEY, type AppSettings } from './settings';
