// The five languages and the stored choice: what the page shell's first screen needs before the
// translation service has loaded.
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

/** `code` when it is one of the five languages, else English. */
export function normalizeLanguage(code: string | null | undefined): LanguageCode {
  return supportedLanguages.some((l) => l.code === code) ? (code as LanguageCode) : FALLBACK_LANGUAGE;
}

/** The language stored by the last choice, as it was stored. */
export function storedLanguage(): string | null {
  try {
    return window.localStorage.getItem(LANGUAGE_STORAGE_KEY);
  } catch {
    return null;
  }
}

