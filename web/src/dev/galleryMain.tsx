// Stand-alone entry of the gallery for the development server (/src/dev/gallery.html).
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { MantineProvider } from '@mantine/core';
import { I18nextProvider } from 'react-i18next';
import { i18n } from '../i18n';
import { appTheme, COLOR_SCHEME_STORAGE_KEY, createColorSchemeManager } from '../ui/theme';
import '../styles/index.css';
import Gallery from './Gallery';

// ?scheme=light|dark picks the scheme for screenshots.
const requested = new URLSearchParams(location.search).get('scheme');
if (requested === 'light' || requested === 'dark') localStorage.setItem(COLOR_SCHEME_STORAGE_KEY, requested);

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <MantineProvider theme={appTheme} colorSchemeManager={createColorSchemeManager()} defaultColorScheme="dark">
      <I18nextProvider i18n={i18n}>
        <Gallery />
      </I18nextProvider>
    </MantineProvider>
  </StrictMode>,
);
