// Test helpers for components drawn with the kit: jsdom gaps and a provider with the app theme.
import type { ReactElement } from 'react';
import { render, type RenderOptions } from '@testing-library/react';
import { MantineProvider, type MantineColorScheme } from '@mantine/core';
import { appTheme } from '../ui/theme';

/** Fills the jsdom gaps the kit relies on (matchMedia, ResizeObserver, scrollIntoView). */
export function installDomGaps(): void {
  if (!window.matchMedia) {
    window.matchMedia = (query: string) =>
      ({
        matches: false,
        media: query,
        onchange: null,
        addListener: () => {},
        removeListener: () => {},
        addEventListener: () => {},
        removeEventListener: () => {},
        dispatchEvent: () => false,
      }) as MediaQueryList;
  }
  if (!('ResizeObserver' in window)) {
    (window as unknown as { ResizeObserver: unknown }).ResizeObserver = class {
      observe() {}
      unobserve() {}
      disconnect() {}
    };
  }
  if (!Element.prototype.scrollIntoView) Element.prototype.scrollIntoView = () => {};
}
installDomGaps();

export function renderWithKit(
  ui: ReactElement,
  options: RenderOptions & { colorScheme?: MantineColorScheme } = {},
) {
  const { colorScheme = 'dark', ...rest } = options;
  return render(ui, {
    wrapper: ({ children }) => (
      <MantineProvider theme={appTheme} forceColorScheme={colorScheme === 'auto' ? undefined : colorScheme}>
        {children}
      </MantineProvider>
    ),
    ...rest,
  });
}
