import { startApp } from './app/root';
import { installE2EBridge } from './e2eBridge';
import { installLiveProbe } from './live/automationProbe';

startApp();
// Automation builds: the end-to-end cases' handles, only while WebDriver drives the page
// (dropped from other builds).
if (import.meta.env.VITE_AUTOMATION === '1') {
  installE2EBridge();
  installLiveProbe();
}
