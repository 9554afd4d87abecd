import { describe, expect, it } from 'vitest';
import { defaultSettings, mergeSettings } from '../../settings';
import { screenSharingLabelKey, updateCheckDisabled, updateStateLabelKey, type UpdatePhase } from './labels';

describe('AppSettings merge', () => {
  it.each([
    ['absent', undefined, {}],
    ['not an object', 'x', {}],
    ['an array', [1], {}],
    ['one member', { autoOpenWidgetOnMeetingStart: true }, { autoOpenWidgetOnMeetingStart: true }],
    ['a stored null wins', { screenCaptureProtection: null }, { screenCaptureProtection: null }],
    ['unknown members stay', { futureFlag: 3, pendingUpdateVersion: '1.2.0' }, { futureFlag: 3, pendingUpdateVersion: '1.2.0' }],
  ])('%s', (_, stored, overrides) => {
    expect(mergeSettings(stored)).toEqual({ ...defaultSettings, ...overrides });
  });

  it('has the five defaults', () => {
    expect(mergeSettings(undefined)).toEqual({
      screenCaptureProtection: true,
      widgetScreenCaptureProtection: true,
      autoDownloadUpdates: true,
      autoOpenWidgetOnMeetingStart: false,
      pendingUpdateVersion: null,
    });
  });
});

describe('menu labels', () => {
  it.each([
    [false, false, 'screenSharingBoth'],
    [false, true, 'screenSharingAppOnly'],
    [true, false, 'screenSharingWidgetOnly'],
    [true, true, 'screenSharingNone'],
  ])('main protected %s, widget protected %s', (m, w, key) => {
    expect(screenSharingLabelKey(m, w)).toBe(key);
  });

  it.each<[UpdatePhase, boolean, string | null, boolean]>([
    ['idle', false, null, false],
    ['idle', true, 'upToDate', false],
    ['checking', false, 'stateChecking', true],
    ['available', false, 'stateAvailable', false],
    ['downloading', false, 'stateDownloading', true],
    ['ready', false, 'stateReady', true],
    ['deferred', false, 'stateDeferred', false],
    ['installing', false, 'stateInstalling', true],
    ['failed', false, 'stateFailed', false],
  ])('update phase %s', (phase, upToDate, key, disabled) => {
    expect(updateStateLabelKey(phase, upToDate)).toBe(key);
    expect(updateCheckDisabled(phase)).toBe(disabled);
  });
});
