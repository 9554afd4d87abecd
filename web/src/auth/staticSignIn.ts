// The sign-in card before the page's code has drawn it. The build renders the card as static
// markup, one copy per language (from SignInCard), into an asset of its own; when the main
// window starts signed out, the copy is shown over the page at once and the window appears with
// it. The page renders its own card beneath, and the copy steps aside once that one is
// complete: the two are the same picture. A click on the copy's button is kept for the page.
import { API_ORIGIN } from '../config';
import { normalizeLanguage, storedLanguage } from '../i18n/languages';
import { windowLabel } from '../platform/bridge';
import { currentWindow, reportFirstScreen } from '../platform/window';
import { settingsStore } from '../settings/settings';
import { DEFAULT_COLOR_SCHEME, createColorSchemeManager } from '../ui/theme/colorScheme';
import { decideAuthStep } from './authStep';
import { deviceTokenFor } from './sessionStore';
import { beginSessionRead } from './startupRead';

/** The copies of the card: `<template data-first-screen="sign-in" lang="…">`, after the kit's styles. */
export const SIGN_IN_TEMPLATE_ATTRIBUTE = 'data-first-screen';

export const STATIC_SIGN_IN_ID = 'static-sign-in';
// The copy is a still picture of the card: what its styles would animate shows at its end at once.
const STILL = `#${STATIC_SIGN_IN_ID} * { transition: none !important; }`;
/** The start-up reads are local; past this the page starts without the copy. */
export const DECISION_LIMIT_MS = 250;

let shown: { holder: HTMLElement; clicked: boolean } | null = null;

/** Sizes the window for the card. Each attempt on its own; the card works at any size. */
export async function prepareSignInWindow(): Promise<void> {
  await Promise.allSettled([
    currentWindow.setSize({ width: 440, height: 640 }),
    currentWindow.setResizable(true),
    currentWindow.setAlwaysOnTop(false),
  ]);
}

// True when this start ends on the sign-in card: signed out, no update waiting to install.
async function startsSignedOut(): Promise<boolean> {
  const [record, settings] = await Promise.all([beginSessionRead(), settingsStore.read()]);
  if (settings.pendingUpdateVersion) return false;
  const step = decideAuthStep(record.cachedAccessToken, record.cachedTokenExpiry, deviceTokenFor(record, API_ORIGIN), record.userId);
  return step.kind === 'fallthrough';
}

// The kit sets the scheme on the root element when it starts; the copy needs it now.
function applyColorScheme(): void {
  const root = document.documentElement;
  if (root.hasAttribute('data-mantine-color-scheme')) return;
  let scheme: string = createColorSchemeManager().get(DEFAULT_COLOR_SCHEME);
  if (scheme === 'auto') scheme = window.matchMedia?.('(prefers-color-scheme: dark)').matches ? 'dark' : 'light';
  root.setAttribute('data-mantine-color-scheme', scheme);
}

// The page shell's own stylesheets: a module script may run before they have all arrived, and
// the card is laid out once, with all of them.
function stylesheetsLoaded(): Promise<unknown> {
  const pending = [...document.querySelectorAll<HTMLLinkElement>('link[rel="stylesheet"]')].filter(
    (link) => !link.sheet && new URL(link.href, location.href).origin === location.origin,
  );
  return Promise.all(
    pending.map(
      (link) =>
        new Promise<void>((resolve) => {
          link.addEventListener('load', () => resolve(), { once: true });
          link.addEventListener('error', () => resolve(), { once: true });
        }),
    ),
  );
}

// The logo loads while the reads are out; an image that says nothing within the limit does not
// hold the window back (nor the page, which loads once the copy shows).
function logoLoaded(holder: HTMLElement): Promise<void> {
  const image = holder.querySelector('img');
  if (!image || image.complete) return Promise.resolve();
  return new Promise((resolve) => {
    image.addEventListener('load', () => resolve(), { once: true });
    image.addEventListener('error', () => resolve(), { once: true });
    setTimeout(resolve, DECISION_LIMIT_MS);
  });
}

// The copy over the page, unseen until shown; it notes a click on its button.
function placeCopy(styles: HTMLTemplateElement, card: HTMLTemplateElement): { holder: HTMLElement; clicked: boolean } {
  const holder = document.createElement('div');
  holder.id = STATIC_SIGN_IN_ID;
  holder.style.cssText = 'position:fixed;inset:0;z-index:2147483647;visibility:hidden';
  const still = document.createElement('style');
  still.textContent = STILL;
  holder.append(still, styles.content.cloneNode(true), card.content.cloneNode(true));
  const copy = { holder, clicked: false };
  holder.querySelector('button')?.addEventListener('click', () => (copy.clicked = true));
  document.body.append(holder);
  return copy;
}

/** The build's copies, read from `url` (null in development: none). Never throws. */
export async function readSignInCopies(url: string | null): Promise<DocumentFragment | null> {
  if (!url) return null;
  try {
    const response = await fetch(url);
    if (!response.ok) return null;
    const parsed = document.createElement('template');
    parsed.innerHTML = await response.text();
    return parsed.content;
  } catch {
    return null;
  }
}

/**
 * In the main window of a start that ends on the sign-in card, shows the copy of the card from
 * `copies` and reports the first screen; answers whether it did. Never throws.
 */
export async function showStaticSignIn(copies: () => Promise<DocumentFragment | null>): Promise<boolean> {
  let timer: ReturnType<typeof setTimeout> | undefined;
  let copy: { holder: HTMLElement; clicked: boolean } | null = null;
  try {
    if (shown || windowLabel() !== 'main') return false;
    const limit = new Promise<false>((resolve) => (timer = setTimeout(() => resolve(false), DECISION_LIMIT_MS)));
    const decision = Promise.race([startsSignedOut().catch(() => false), limit]);
    const fragment = await Promise.race([Promise.all([copies(), stylesheetsLoaded()]).then(([c]) => c), limit]);
    const card = fragment && fragment.querySelector<HTMLTemplateElement>(
      `template[${SIGN_IN_TEMPLATE_ATTRIBUTE}="sign-in"][lang="${normalizeLanguage(storedLanguage())}"]`,
    );
    const styles = fragment && fragment.querySelector<HTMLTemplateElement>(`template[${SIGN_IN_TEMPLATE_ATTRIBUTE}="sign-in-styles"]`);
    if (!card || !styles) return false;

    // Laid out while the reads are out: the page's first layout is the card's.
    applyColorScheme();
    copy = placeCopy(styles, card);
    void copy.holder.offsetHeight;
    if (!(await decision)) return false;

    copy.holder.style.visibility = '';
    shown = copy;
    await Promise.all([prepareSignInWindow(), logoLoaded(copy.holder)]);
    reportFirstScreen();
    return true;
  } catch {
    return false;
  } finally {
    clearTimeout(timer);
    if (copy && shown !== copy) copy.holder.remove();
  }
}

/**
 * The page's own first screen is complete: the copy (if one shows) goes. Answers whether its
 * button was clicked meanwhile.
 */
export function retireStaticSignIn(): boolean {
  if (!shown) return false;
  const { holder, clicked } = shown;
  shown = null;
  holder.remove();
  return clicked;
}

/** Test hook: a fresh page. */
export function resetStaticSignInForTests(): void {
  shown?.holder.remove();
  shown = null;
}
