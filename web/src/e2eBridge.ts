// Automation builds only: lets an end-to-end test send page commands through the page's own
// bridge client. Installed only while WebDriver drives the page.
import { invoke } from './platform/bridge';

export function installE2EBridge(): void {
  if (typeof window === 'undefined' || !navigator.webdriver) return;
  Object.defineProperty(window, '__vantiroE2E', {
    configurable: false,
    value: Object.freeze({
      invoke: (cmd: string, args: Record<string, unknown> = {}) => invoke(cmd, args),
    }),
  });
}
