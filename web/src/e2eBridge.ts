// Automation builds only: lets an end-to-end test send page commands through the page's own
// bridge client, record the shell events that reach the page, and find the build's copies of
// the sign-in card. Installed only while WebDriver drives the page.
import signInCopies from 'virtual:sign-in-copies';
import { invoke } from './platform/bridge';
import { listen } from './platform/events';

export function installE2EBridge(): void {
  if (typeof window === 'undefined' || !navigator.webdriver) return;
  const received = new Map<string, unknown[]>();
  Object.defineProperty(window, '__vantiroE2E', {
    configurable: false,
    value: Object.freeze({
      invoke: (cmd: string, args: Record<string, unknown> = {}) => invoke(cmd, args),
      /** Starts recording the payloads of `event`; resolves once the shell confirmed it. */
      record: async (event: string) => {
        if (received.has(event)) return null;
        received.set(event, []);
        await listen(event, (e) => received.get(event)?.push(e.payload));
        return null;
      },
      /** The payloads of `event` recorded so far, in arrival order. */
      recorded: (event: string) => [...(received.get(event) ?? [])],
      /** Where the build's copies of the sign-in card are (null in development). */
      signInCopies,
    }),
  });
}
