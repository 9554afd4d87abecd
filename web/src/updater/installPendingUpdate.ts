// The update the user put off with "Later": installed at the next start, before the screens.
import { reportException } from '../analytics';
import { relaunch } from '../platform/process';
import { checkForUpdate, downloadUpdate, installUpdate, releaseUpdate } from '../platform/updater';
import { settingsStore } from '../settings';

/** Answers whether it installed (the application relaunches when it did). */
export async function installPendingUpdate(): Promise<boolean> {
  let pending: string | null;
  try {
    pending = (await settingsStore.read()).pendingUpdateVersion;
  } catch {
    return false;
  }
  if (!pending) return false;
  try {
    const offer = await checkForUpdate();
    if (!offer || offer.version !== pending) {
      // A newer version by now, or none: the pending one is dropped, not installed.
      if (offer) releaseUpdate(offer).catch(() => undefined);
      await settingsStore.update({ pendingUpdateVersion: null });
      return false;
    }
    await downloadUpdate(offer);
    await settingsStore.update({ pendingUpdateVersion: null });
    await installUpdate(offer);
    await relaunch();
    return true;
  } catch (e) {
    console.error('[updater] pending install failed:', e);
    reportException(e, { source: 'updater', updater_stage: 'pending-install', target_version: pending });
    await settingsStore.update({ pendingUpdateVersion: null }).catch(() => undefined);
    return false;
  }
}
