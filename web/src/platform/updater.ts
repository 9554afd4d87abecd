// The shell's self-update service: an offer is held natively under a resource id.
import { invoke } from './bridge';
import { listen } from './events';

export interface UpdateOffer {
  rid: number;
  currentVersion: string;
  version: string;
  date: string | null;
  body: string | null;
  rawJson: unknown;
}

export type DownloadEvent =
  | { event: 'Started'; data: { contentLength?: number | null } }
  | { event: 'Progress'; data: { chunkLength: number } }
  | { event: string; data: unknown };

const PROGRESS_EVENT = 'updater://download';

/** Asks the update feed; null when it offers nothing newer than the running version. */
export async function checkForUpdate(): Promise<UpdateOffer | null> {
  return (await invoke<UpdateOffer | null>('plugin:updater|check')) ?? null;
}

/**
 * Downloads and verifies the offer's package. `onEvent` hears its progress events in order;
 * they all arrive before the promise settles.
 */
export async function downloadUpdate(offer: UpdateOffer, onEvent?: (e: DownloadEvent) => void): Promise<void> {
  const unlisten = onEvent
    ? await listen<{ rid: number } & DownloadEvent>(PROGRESS_EVENT, ({ payload }) => {
        if (payload?.rid === offer.rid) onEvent({ event: payload.event, data: payload.data } as DownloadEvent);
      })
    : null;
  try {
    await invoke('plugin:updater|download', { rid: offer.rid });
  } finally {
    unlisten?.();
  }
}

/** Installs the downloaded offer beside the running tree and makes it the one that starts. */
export async function installUpdate(offer: UpdateOffer): Promise<void> {
  await invoke('plugin:updater|install', { rid: offer.rid });
}

/** Releases the offer held by the shell. */
export async function releaseUpdate(offer: UpdateOffer): Promise<void> {
  await invoke('plugin:resources|close', { rid: offer.rid });
}
