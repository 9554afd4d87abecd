import { startApp } from './app/root';
import { installE2EBridge } from './e2eBridge';
import { translationsReady } from './i18n';
import { installLiveProbe } from './live/automationProbe';

// The first render waits for the starting language's texts, so none shows in another language.
void translationsReady.then(() => startApp());
// Automation builds: the end-to-end cases' handles, only while WebDriver drives the page
// (dropped from other builds).
if (import.meta.env.VITE_AUTOMATION === '1') {
  installE2EBridge();
  installLiveProbe();
}
