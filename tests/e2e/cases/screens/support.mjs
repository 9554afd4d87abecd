// Support of the screens' cases: a signed-in application on the service stand-in, and the
// meetings page's rows as the user sees them. Built on the sign-in helpers of support/signin.mjs.
import { after } from 'node:test';
import { waitFor } from '../../lib/app.mjs';
import { BROWSER, SERVICE, clickSignIn, launch, newUser, privateBus, service, stopService, useService, waitForPath as waitForPathIn } from '../support/signin.mjs';

export { SERVICE };
export const SIGN_IN_WAIT_MS = 30_000;

// The stand-in, when this file's process started it, ends with the file.
after(stopService);

/** POST to the stand-in; answers the JSON reply. */
export const post = (path, body = {}) => service(path, body);

export const pathOf = (browser) => browser.execute(() => location.pathname + location.search);

export const waitForPath = (browser, path, ms = SIGN_IN_WAIT_MS) => waitForPathIn(browser, path, ms);

/** A user of the test's own, signed in through the sign-in page; the app shows /sessions. */
export async function signedInApp(t, { env = {} } = {}) {
  await useService();
  const user = await newUser({ firstName: 'Dana', lastName: 'Reyes' });
  // A bus and an unlocked keyring of the test's own for the sign-in record.
  const bus = await privateBus(t);
  const app = await launch(t, { ...bus.env, BROWSER, VANTIRO_E2E_SIGN_IN_AS: user.userId, ...env });
  await waitForPath(app.browser, '/auth');
  await clickSignIn(app.browser);
  try {
    await waitForPath(app.browser, '/sessions');
  } catch (e) {
    const auth = await (await fetch(`${SERVICE}/__test/auth?userId=${user.userId}`)).json();
    const page = await app.browser.execute(() => document.body.innerText.slice(0, 300));
    throw new Error(`${e.message}; service: ${JSON.stringify(auth)}; page: ${page}`);
  }
  return { app, user, bus };
}

/** The sign-in page leaves the window at its own size; screens are looked at in the configured one. */
export async function resizeWindow(browser, width = 1200, height = 800) {
  await browser.setWindowRect(null, null, width, height);
  await waitFor(async () => (await browser.execute(() => window.innerWidth)) === width, { what: `the window to be ${width} wide` });
  // Let the page lay itself out and paint at the new size.
  await browser.executeAsync((done) => requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(done, 300))));
}

/** The rows of the meetings table, in order: group rows as { group }, others as { title, status }. */
export function tableRows(browser) {
  return browser.execute(() =>
    [...document.querySelectorAll('[data-testid="meetings-page"] tbody tr')].map((tr) => {
      const cells = [...tr.querySelectorAll('td')];
      if (cells.length === 1) return { group: tr.textContent.trim() };
      return { title: cells[1]?.textContent.trim(), status: cells[2]?.textContent.trim() };
    }),
  );
}

export const text = (browser, selector) => browser.execute((s) => document.querySelector(s)?.textContent ?? null, selector);
