import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { installRecordShell, type RecordShell } from '../../testing/recordShell';
import { resetStoresForTests } from '../../platform/store';
import { resetSettingsQueueForTests, settingsStore } from '../../settings';
import { autoOpenWidgetStore, screenCaptureStore } from './stores';

let shell: RecordShell;
const stored = () => shell.files.get('settings.json')?.get('settings');
const protections = () => shell.callsOf('set_screen_capture_protection');
const flush = () => new Promise((r) => setTimeout(r, 0));

beforeEach(() => {
  resetStoresForTests();
  resetSettingsQueueForTests();
  shell = installRecordShell();
  shell.on('set_screen_capture_protection', () => null);
  screenCaptureStore.setState({ main: true, widget: true });
  autoOpenWidgetStore.setState({ enabled: false });
});
afterEach(() => shell.uninstall());

describe('capture protection', () => {
  it('without settings.json: both protected; the first change writes all five members', async () => {
    await screenCaptureStore.getState().load();
    expect(screenCaptureStore.getState()).toMatchObject({ main: true, widget: true });
    expect(protections()).toEqual([
      { label: 'main', protected: true },
      { label: 'widget', protected: true },
    ]);
    expect(stored()).toBeUndefined();

    await screenCaptureStore.getState().toggle('main');
    expect(stored()).toEqual({
      screenCaptureProtection: false,
      widgetScreenCaptureProtection: true,
      autoDownloadUpdates: true,
      autoOpenWidgetOnMeetingStart: false,
      pendingUpdateVersion: null,
    });
    await flush();
    expect(protections().at(-1)).toEqual({ label: 'main', protected: false });
    expect(screenCaptureStore.getState()).toMatchObject({ main: false, widget: true });
  });

  it('reads stored flags, a null counting as protected', async () => {
    shell.files.set('settings.json', new Map([['settings', { screenCaptureProtection: false, widgetScreenCaptureProtection: null }]]));
    await screenCaptureStore.getState().load();
    expect(screenCaptureStore.getState()).toMatchObject({ main: false, widget: true });
  });

  it('a failed save stops before the window is changed', async () => {
    shell.on('plugin:store|save', () => {
      throw 'disk full';
    });
    await screenCaptureStore.getState().toggle('widget');
    await flush();
    expect(screenCaptureStore.getState().widget).toBe(false);
    expect(protections()).toEqual([]);
  });

  it('a store that cannot be read keeps the previous flags', async () => {
    screenCaptureStore.setState({ main: false });
    shell.on('plugin:store|load', () => {
      throw 'no store';
    });
    await screenCaptureStore.getState().load();
    expect(screenCaptureStore.getState()).toMatchObject({ main: false, widget: true });
    expect(protections()).toEqual([]);
  });

  it('a refused protection command is not reported', async () => {
    shell.on('set_screen_capture_protection', () => {
      throw 'refused';
    });
    await expect(screenCaptureStore.getState().toggle('main')).resolves.toBeUndefined();
  });
});

describe('automatic widget opening and the settings file', () => {
  it('a stored object with only autoOpen keeps the other defaults and the next change writes all', async () => {
    shell.files.set('settings.json', new Map([['settings', { autoOpenWidgetOnMeetingStart: true, future: 'x' }]]));
    await autoOpenWidgetStore.getState().load();
    expect(autoOpenWidgetStore.getState().enabled).toBe(true);
    await autoOpenWidgetStore.getState().toggle();
    expect(stored()).toEqual({
      screenCaptureProtection: true,
      widgetScreenCaptureProtection: true,
      autoDownloadUpdates: true,
      autoOpenWidgetOnMeetingStart: false,
      pendingUpdateVersion: null,
      future: 'x',
    });
  });

  it('overlapping updates keep both members', async () => {
    await Promise.all([settingsStore.update({ pendingUpdateVersion: '1.2.0' }), screenCaptureStore.getState().toggle('main')]);
    expect(stored()).toMatchObject({ pendingUpdateVersion: '1.2.0', screenCaptureProtection: false });
    expect(shell.callsOf('plugin:store|load')).toHaveLength(1);
  });
});
