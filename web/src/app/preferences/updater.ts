// What the preferences menu shows of the self-update flow. Stand-in until the update flow
// lands: idle, never checked, and a check does nothing.
import type { UpdatePhase } from './labels';

export interface UpdaterView {
  phase: UpdatePhase;
  upToDate: boolean;
  checkForUpdate: () => void;
}

const idle: UpdaterView = { phase: 'idle', upToDate: false, checkForUpdate: () => undefined };

export function useUpdaterView(): UpdaterView {
  return idle;
}
