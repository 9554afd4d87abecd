// The self-update flow of the main window.
export { updaterStore, isBusyPhase, type UpdatePhase, type UpdaterState } from './updaterStore';
export { useUpdater } from './useUpdater';
export { useUpdateScheduler, CHECK_INTERVAL_MS, RETRY_DELAYS_MS } from './useUpdateScheduler';
export { installPendingUpdate } from './installPendingUpdate';
export { StartupUpdateGate, beginStartupInstall } from './StartupUpdateGate';
export { UpdateBanner } from './UpdateBanner';
