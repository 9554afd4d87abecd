// Opening addresses in the user's default browser or mail program. The shell opens only
// http, https, mailto and tel addresses for a page; anything else is refused with
// "Not allowed to open url <url>".
import { invoke } from './bridge';

/** Resolves once the shell has handed the address to the system. */
export async function openUrl(url: string): Promise<void> {
  await invoke('plugin:opener|open_url', { url });
}
