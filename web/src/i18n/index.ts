// The page's translation service: five languages, ICU messages, English fallback.
import i18next, { type i18n as I18n, type TFunction } from 'i18next';
import ICU from 'i18next-icu';
import { initReactI18next, useTranslation } from 'react-i18next';
import en from './locales/en.json';
import es from './locales/es.json';
import it from './locales/it.json';
import el from './locales/el.json';
import pt from './locales/pt.json';

export const LANGUAGE_STORAGE_KEY = 'vantiro-lang';
export const FALLBACK_LANGUAGE = 'en';

export type LanguageCode = 'en' | 'es' | 'it' | 'el' | 'pt';

export interface SupportedLanguage {
  code: LanguageCode;
  name: string;
  flag: string;
}

export const supportedLanguages: readonly SupportedLanguage[] = [
  { code: 'en', name: 'English', flag: '🇺🇸' },
  { code: 'es', name: 'Español', flag: '🇪🇸' },
  { code: 'it', name: 'Italiano', flag: '🇮🇹' },
  { code: 'el', name: 'Ελληνικά', flag: '🇬🇷' },
  { code: 'pt', name: 'Português', flag: '🇧🇷' },
];

export const translationResources = {
  en: { translation: en },
  es: { translation: es },
  it: { translation: it },
  el: { translation: el },
  pt: { translation: pt },
} as const;

/** `code` when it is one of the five languages, else English. */
export function normalizeLanguage(code: string | null | undefined): LanguageCode {
  return supportedLanguages.some((l) => l.code === code) ? (code as LanguageCode) : FALLBACK_LANGUAGE;
}

function storedLanguage(): string | null {
  try {
    return window.localStorage.getItem(LANGUAGE_STORAGE_KEY);
  } catch {
    return null;
  }
}

/** Builds and initialises a translation instance (synchronously: resources are bundled). */
export function createTranslationInstance(language: string = storedLanguage() || FALLBACK_LANGUAGE): I18n {
  const instance = i18next.createInstance();
  instance
    .use(ICU)
    .use(initReactI18next)
    .init({
      resources: translationResources,
      // A stored value is used as it is; unknown codes fall back to English per key.
      lng: language,
      fallbackLng: FALLBACK_LANGUAGE,
      interpolation: { escapeValue: false },
      returnNull: false,
      initAsync: false,
    });
  return instance;
}

/** The application's translation instance, set up when this module is first evaluated. */
export const i18n: I18n = createTranslationInstance();

/** Switches the language at once and remembers it. The code is not checked. */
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
