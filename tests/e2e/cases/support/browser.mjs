#!/usr/bin/env node
// Stands in for the default browser (BROWSER=<this file>): opens the sign-in URL and follows
// the web app's redirect to the application's loopback callback, as a browser would.
//   VANTIRO_E2E_SIGN_IN_AS    sign in this user of the service stand-in
//   VANTIRO_E2E_BROWSER_MODE  "follow" (default), "drop-device-token" (the callback loses it)
// It prints nothing: its output would be the application's.
const url = new URL(process.argv[2]);
const as = process.env.VANTIRO_E2E_SIGN_IN_AS;
if (as) url.searchParams.set('as', as);
const mode = process.env.VANTIRO_E2E_BROWSER_MODE || 'follow';

const page = await fetch(url, { redirect: 'manual', signal: AbortSignal.timeout(10_000) });
const location = page.headers.get('location');
if (page.status !== 302 || !location) process.exit(3);
const callback = new URL(location, url);
if (mode === 'drop-device-token') callback.searchParams.delete('device_token');
const done = await fetch(callback, { signal: AbortSignal.timeout(10_000) });
await done.text();
process.exit(done.ok ? 0 : 4);
