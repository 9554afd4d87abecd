// Summary lines of the preferences menu.

/** Key under "user" of the screen-sharing summary; the flags are true when protected. */
export function screenSharingLabelKey(mainProtected: boolean, widgetProtected: boolean): string {
  const main = !mainProtected;
  const widget = !widgetProtected;
  if (main && widget) return 'screenSharingBoth';
  if (main) return 'screenSharingAppOnly';
  if (widget) return 'screenSharingWidgetOnly';
  return 'screenSharingNone';
}

import type { UpdatePhase } from '../../updater';
export type { UpdatePhase };

const PHASE_KEYS: Record<Exclude<UpdatePhase, 'idle'>, string> = {
  checking: 'stateChecking',
  available: 'stateAvailable',
  downloading: 'stateDownloading',
  ready: 'stateReady',
  deferred: 'stateDeferred',
  installing: 'stateInstalling',
  failed: 'stateFailed',
};

/** Key under "updater" of the state line, or null when there is none. */
export function updateStateLabelKey(phase: UpdatePhase, upToDate: boolean): string | null {
  if (phase === 'idle') return upToDate ? 'upToDate' : null;
  return PHASE_KEYS[phase] ?? null;
}

export function updateCheckDisabled(phase: UpdatePhase): boolean {
  return phase === 'checking' || phase === 'downloading' || phase === 'ready' || phase === 'installing';
}
