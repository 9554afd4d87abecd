// The update state as the screens see it.
import { useShallow } from 'zustand/react/shallow';
import { updaterStore } from './updaterStore';

const actions = {
  checkForUpdate: () => updaterStore.getState().check(true),
  retry: () => updaterStore.getState().retry(),
  downloadNow: () => updaterStore.getState().download(true),
  installAndRelaunch: () => updaterStore.getState().installAndRelaunch(),
  defer: () => updaterStore.getState().defer(),
  dismissBanner: () => updaterStore.getState().dismissBanner(),
};

export function useUpdater() {
  const view = updaterStore(
    useShallow((s) => ({
      phase: s.phase,
      version: s.version,
      progress: s.progress,
      error: s.error,
      upToDate: s.phase === 'idle' && s.checkedAt !== null,
      bannerDismissed: s.bannerDismissed,
      downloadRequested: s.downloadRequested,
    })),
  );
  return { ...view, ...actions };
}
