import { startApp } from './app/root';
import { installLiveProbe } from './live/automationProbe';

startApp();
// Automation builds: the live hooks' handle for the end-to-end cases (dropped from other builds).
if (import.meta.env.VITE_AUTOMATION === '1') installLiveProbe();
