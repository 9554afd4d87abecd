import { windowLabel } from '../platform/bridge';

/** True when this page runs in the window "main"; false when the label cannot be read. */
export function isMainWindow(): boolean {
  try {
    return windowLabel() === 'main';
  } catch {
    return false;
  }
}
