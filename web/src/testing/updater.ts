// Test support: a fake shell whose self-update service answers from a scripted feed.
import { installRecordShell, type RecordShell } from './recordShell';
import { resetStoresForTests } from '../platform/store';
import { resetSettingsQueueForTests } from '../settings';
import { resetUpdaterStoreForTests } from '../updater/updaterStore';
import { resetStartupGateForTests } from '../updater/StartupUpdateGate';

export interface UpdateShell extends RecordShell {
  /** What the next checks answer: a version offered, null for none, or an Error to fail. */
  feed: string | null | Error;
  /** The download's events (sizes); `downloadError` makes it fail after them. */
  downloadChunks: number[];
  contentLength: number | null;
  downloadError: string | null;
  installError: string | null;
  /** Resolves a download held back with `holdDownload`. */
  releaseDownload: () => void;
  holdDownload: boolean;
  settings: () => unknown;
}

export function installUpdateShell(label: string | null = 'main'): UpdateShell {
  resetStoresForTests();
  resetSettingsQueueForTests();
  resetUpdaterStoreForTests();
  resetStartupGateForTests();
  const shell = installRecordShell(label) as UpdateShell;
  shell.feed = null;
  shell.downloadChunks = [600, 400];
  shell.contentLength = 1000;
  shell.downloadError = null;
  shell.installError = null;
  shell.holdDownload = false;
  shell.releaseDownload = () => undefined;
  shell.settings = () => shell.files.get('settings.json')?.get('settings');
  let rid = 0;
  shell.on('plugin:updater|check', () => {
    if (shell.feed instanceof Error) throw shell.feed;
    if (shell.feed === null) return null;
    return { rid: ++rid, currentVersion: '0.8.3', version: shell.feed, date: null, body: null, rawJson: {} };
  });
  shell.on('plugin:updater|download', async (a) => {
    if (shell.holdDownload) await new Promise<void>((r) => (shell.releaseDownload = r));
    shell.emit('updater://download', { rid: a.rid, event: 'Started', data: { contentLength: shell.contentLength } });
    for (const n of shell.downloadChunks) shell.emit('updater://download', { rid: a.rid, event: 'Progress', data: { chunkLength: n } });
    if (shell.downloadError) throw shell.downloadError;
    return null;
  });
  shell.on('plugin:updater|install', () => {
    if (shell.installError) throw shell.installError;
    return null;
  });
  shell.on('plugin:resources|close', () => null);
  shell.on('plugin:process|restart', () => new Promise(() => undefined));
  return shell;
}
