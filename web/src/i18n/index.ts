// The page's translation service: five languages, ICU messages, English fallback. English
// ships with the page; the other tables are loaded when their language is first used.
import i18next, { type BackendModule, type i18n as I18n, type ResourceKey, type TFunction } from 'i18next';
import ICU from 'i18next-icu';
import { initReactI18next, useTranslation } from 'react-i18next';
import en from './locales/en.json';
import { FALLBACK_LANGUAGE, LANGUAGE_STORAGE_KEY, storedLanguage, type LanguageCode } from './languages';

export { FALLBACK_LANGUAGE, LANGUAGE_STORAGE_KEY, normalizeLanguage, storedLanguage, supportedLanguages, type LanguageCode, type SupportedLanguage } from './languages';

/** The tables loaded on demand, by language. */
export const loadTranslationTable: Readonly<Record<Exclude<LanguageCode, 'en'>, () => Promise<ResourceKey>>> = {
  es: () => import('./locales/es.json').then((m) => m.default),
  it: () => import('./locales/it.json').then((m) => m.default),
  el: () => import('./locales/el.json').then((m) => m.default),
  pt: () => import('./locales/pt.json').then((m) => m.default),
};

// Languages without a table of their own (any other stored code, a region's code) get an empty
// one, so that every key falls back to English.
const onDemandTables: BackendModule = {
  type: 'backend',
  init() {},
  read(language, _namespace, callback) {
    const load = (loadTranslationTable as Record<string, (() => Promise<ResourceKey>) | undefined>)[language];
    if (!load) {
      callback(null, {});
      return;
    }
    load().then(
      (table) => callback(null, table),
      (failure: unknown) => callback(failure instanceof Error ? failure : new Error(String(failure)), false),
    );
  },
};

/**
 * Builds and initialises a translation instance. English is there at once; another language
 * is the instance's once its table has loaded: wait for `ready` before the first render.
 */
export function createTranslationInstance(language: string = storedLanguage() || FALLBACK_LANGUAGE): { instance: I18n; ready: Promise<unknown> } {
  const instance = i18next.createInstance();
  const ready = instance
    .use(ICU)
    .use(onDemandTables)
    .use(initReactI18next)
    .init({
      resources: { en: { translation: en } },
      partialBundledLanguages: true,
      // A stored value is used as it is; unknown codes fall back to English per key.
      lng: language,
      fallbackLng: FALLBACK_LANGUAGE,
      interpolation: { escapeValue: false },
      returnNull: false,
      initAsync: false,
    });
  return { instance, ready };
}

const application = createTranslationInstance();

/** The application's translation instance, set up when this module is first evaluated. */
export const i18n: I18n = application.instance;

/** Settles when the starting language's table is loaded (or has failed to: English then). */
export const translationsReady: Promise<void> = application.ready.then(
  () => undefined,
  () => undefined,
);

/**
 * Switches the language and remembers it; the texts change once its table has loaded (until
 * then the current language stays). The code is not checked.
 */
export function setLanguage(code: string): void {
  void i18n.changeLanguage(code);
  try {
    window.localStorage.setItem(LANGUAGE_STORAGE_KEY, code);
  } catch {
    // Storage refused: the choice holds for this page only.
  }
}

export type ScopedT = (key: string, values?: Record<string, unknown>) => string;

/** A translate function bound to `prefix`; the component re-renders when the language changes. */
export function useScopedTranslation(prefix: string): ScopedT {
  const { t } = useTranslation(undefined, { keyPrefix: prefix });
  return t as unknown as ScopedT;
}

export type { TFunction };
