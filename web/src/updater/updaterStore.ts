// The page's update state and every decision of the flow: when to check, whether to download
// now or after the live meeting, when to install and relaunch.
import { create } from 'zustand';
import { reportException } from '../analytics';
import { relaunch } from '../platform/process';
import { checkForUpdate, downloadUpdate, installUpdate, releaseUpdate, type UpdateOffer } from '../platform/updater';
import { settingsStore } from '../settings';

export type UpdatePhase = 'idle' | 'checking' | 'available' | 'deferred' | 'downloading' | 'ready' | 'installing' | 'failed';

const BUSY: ReadonlySet<UpdatePhase> = new Set(['checking', 'downloading', 'ready', 'installing']);
export const isBusyPhase = (phase: UpdatePhase) => BUSY.has(phase);

export const errorMessage = (e: unknown) => (e instanceof Error ? e.message : String(e));

export interface UpdaterState {
  phase: UpdatePhase;
  update: UpdateOffer | null;
  version: string | null;
  progress: number | null;
  error: string | null;
  checkedAt: number | null;
  bannerDismissed: boolean;
  downloadRequested: boolean;
  liveSessionActive: boolean;
  check: (manual?: boolean) => Promise<void>;
  download: (force?: boolean) => Promise<void>;
  retry: () => Promise<void>;
  installAndRelaunch: () => Promise<void>;
  defer: () => Promise<void>;
  dismissBanner: () => void;
  setLiveSessionActive: (active: boolean) => void;
}

const initial = {
  phase: 'idle' as UpdatePhase,
  update: null,
  version: null,
  progress: null,
  error: null,
  checkedAt: null,
  bannerDismissed: false,
  downloadRequested: false,
  liveSessionActive: false,
};

export const updaterStore = create<UpdaterState>()((set, get) => ({
  ...initial,

  async check(manual = false) {
    if (isBusyPhase(get().phase)) return;
    set(manual ? { phase: 'checking', error: null, bannerDismissed: false } : { phase: 'checking', error: null });
    try {
      const offer = await checkForUpdate();
      const held = get().update;
      if (held && held.rid !== offer?.rid) releaseUpdate(held).catch(() => undefined);
      if (!offer) {
        set({ phase: 'idle', update: null, version: null, checkedAt: Date.now() });
        return;
      }
      set({ phase: 'available', update: offer, version: offer.version, checkedAt: Date.now() });
      if (get().liveSessionActive) {
        set({ phase: 'deferred' });
        return;
      }
      const settings = await settingsStore.read();
      if (settings.autoDownloadUpdates !== false) await get().download(false);
    } catch (e) {
      reportException(e, { source: 'updater', updater_stage: 'check', manual });
      set({ phase: 'failed', error: errorMessage(e), checkedAt: Date.now() });
    }
  },

  async download(force = false) {
    const offer = get().update;
    if (!offer) return;
    if (get().liveSessionActive && !force) {
      set({ phase: 'deferred' });
      return;
    }
    set({ phase: 'downloading', progress: 0, error: null, downloadRequested: force });
    let total: number | null = null;
    let received = 0;
    try {
      await downloadUpdate(offer, (e) => {
        if (e.event === 'Started') {
          const length = (e.data as { contentLength?: number | null })?.contentLength;
          total = typeof length === 'number' ? length : null;
        } else if (e.event === 'Progress') {
          received += Number((e.data as { chunkLength?: number })?.chunkLength) || 0;
          set({ progress: total ? Math.round((received / total) * 100) : null });
        }
      });
      set({ phase: 'ready', progress: 100, bannerDismissed: false, downloadRequested: false });
    } catch (e) {
      reportException(e, { source: 'updater', updater_stage: 'download', target_version: get().version });
      set({ phase: 'failed', progress: null, error: errorMessage(e) });
    }
  },

  async retry() {
    if (get().update) await get().download(false);
    else await get().check(true);
  },

  async installAndRelaunch() {
    const offer = get().update;
    if (!offer) return;
    set({ phase: 'installing', error: null });
    try {
      await settingsStore.update({ pendingUpdateVersion: null });
      await installUpdate(offer);
      await relaunch();
    } catch (e) {
      reportException(e, { source: 'updater', updater_stage: 'install', target_version: get().version });
      set({ phase: 'failed', error: errorMessage(e) });
    }
  },

  async defer() {
    set({ bannerDismissed: true });
    const version = get().version;
    if (!version) return;
    try {
      await settingsStore.update({ pendingUpdateVersion: version });
    } catch (e) {
      console.error('[updater] could not remember the update for the next start:', e);
    }
  },

  dismissBanner() {
    set({ bannerDismissed: true });
  },

  setLiveSessionActive(active) {
    if (get().liveSessionActive === active) return;
    set({ liveSessionActive: active });
    if (!active && get().phase === 'deferred') void get().download(false);
  },
}));

/** Test hook: a fresh page. */
export function resetUpdaterStoreForTests(): void {
  updaterStore.setState({ ...initial });
}
