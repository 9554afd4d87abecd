// Hooks of the preferences: loaded when mounted.
import { useEffect, useState } from 'react';
import { getVersion } from '../../platform/app';
import { autoOpenWidgetStore, screenCaptureStore } from './stores';

export function useScreenCaptureProtection() {
  const main = screenCaptureStore((s) => s.main);
  const widget = screenCaptureStore((s) => s.widget);
  useEffect(() => {
    void screenCaptureStore.getState().load();
  }, []);
  return {
    screenCaptureProtection: main,
    widgetScreenCaptureProtection: widget,
    handleToggleScreenCapture: () => screenCaptureStore.getState().toggle('main'),
    handleToggleWidgetScreenCapture: () => screenCaptureStore.getState().toggle('widget'),
  };
}

export function useAutoOpenWidget() {
  const enabled = autoOpenWidgetStore((s) => s.enabled);
  useEffect(() => {
    void autoOpenWidgetStore.getState().load();
  }, []);
  return { autoOpenWidget: enabled, handleToggleAutoOpenWidget: () => autoOpenWidgetStore.getState().toggle() };
}

/** The application's version, once the shell has answered. */
export function useAppVersion(): string | undefined {
  const [version, setVersion] = useState<string>();
  useEffect(() => {
    let live = true;
    getVersion().then(
      (v) => live && setVersion(v),
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, []);
  return version;
}
