import { localStorageColorSchemeManager, type MantineColorSchemeManager } from '@mantine/core';

export const COLOR_SCHEME_STORAGE_KEY = 'vantiro-desktop-color-scheme';
export const DEFAULT_COLOR_SCHEME = 'dark' as const;

/**
 * The kit's colour-scheme manager on local storage. It follows the key's storage events,
 * so a change made in the other window switches this one too.
 */
export function createColorSchemeManager(): MantineColorSchemeManager {
  return localStorageColorSchemeManager({ key: COLOR_SCHEME_STORAGE_KEY });
}
