// The application process as the page may control it: only a relaunch (after an update).
import { invoke } from './bridge';

/** Saves the stores and starts the application anew; the promise never settles. */
export async function relaunch(): Promise<void> {
  await invoke('plugin:process|restart');
}
