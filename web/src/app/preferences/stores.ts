// The page's small stores over the settings: capture protection of the two windows and
// the automatic opening of the widget.
import { create } from 'zustand';
import { invoke } from '../../platform/bridge';
import { settingsStore } from '../../settings';

export type CaptureLabel = 'main' | 'widget';

function applyProtection(label: CaptureLabel, value: boolean): void {
  // Not awaited; a refusal or a missing window is not reported.
  invoke('set_screen_capture_protection', { label, protected: value }).catch(() => undefined);
}

export interface ScreenCaptureState {
  main: boolean;
  widget: boolean;
  load: () => Promise<void>;
  toggle: (label: CaptureLabel) => Promise<void>;
}

export const screenCaptureStore = create<ScreenCaptureState>()((set, get) => ({
  main: true,
  widget: true,
  async load() {
    let settings;
    try {
      settings = await settingsStore.read();
    } catch {
      return; // the flags keep their previous values
    }
    const main = settings.screenCaptureProtection ?? true;
    const widget = settings.widgetScreenCaptureProtection ?? true;
    set({ main, widget });
    applyProtection('main', main);
    applyProtection('widget', widget);
  },
  async toggle(label) {
    const value = !get()[label];
    set({ [label]: value } as Pick<ScreenCaptureState, CaptureLabel>);
    try {
      await settingsStore.update(label === 'main' ? { screenCaptureProtection: value } : { widgetScreenCaptureProtection: value });
    } catch {
      return; // not stored: the window keeps its protection until the next load
    }
    applyProtection(label, value);
  },
}));

export interface AutoOpenWidgetState {
  enabled: boolean;
  load: () => Promise<void>;
  toggle: () => Promise<void>;
}

export const autoOpenWidgetStore = create<AutoOpenWidgetState>()((set, get) => ({
  enabled: false,
  async load() {
    try {
      set({ enabled: (await settingsStore.read()).autoOpenWidgetOnMeetingStart ?? false });
    } catch {
      // keep the previous value
    }
  },
  async toggle() {
    const enabled = !get().enabled;
    set({ enabled });
    try {
      await settingsStore.update({ autoOpenWidgetOnMeetingStart: enabled });
    } catch {
      // not stored: the next load shows the stored value again
    }
  },
}));
