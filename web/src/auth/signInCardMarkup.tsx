// The build's copies of the sign-in card: SignInCard rendered to static markup once per language,
// with the kit's style elements, as the page shell carries them (see staticSignIn.ts).
import { renderToStaticMarkup } from 'react-dom/server';
import { MantineProvider } from '@mantine/core';
import { createTranslationInstance, supportedLanguages, type LanguageCode } from '../i18n';
import { appTheme } from '../ui/theme/appTheme';
import { SignInCard } from './SignInCard';
import { SIGN_IN_TEMPLATE_ATTRIBUTE } from './staticSignIn';

export interface SignInCardCopies {
  /** The kit's style elements (its variables and global classes), the same in every language. */
  styles: string;
  cards: { language: LanguageCode; markup: string }[];
}

export async function renderSignInCards(): Promise<SignInCardCopies> {
  const styles = renderToStaticMarkup(<MantineProvider theme={appTheme} defaultColorScheme="dark" />);
  const cards: SignInCardCopies['cards'] = [];
  for (const { code } of supportedLanguages) {
    const { instance, ready } = createTranslationInstance(code);
    await ready;
    const t = instance.getFixedT(code, null, 'auth');
    const texts = { welcomeBack: t('welcomeBack'), subtitle: t('subtitle'), signIn: t('signIn') };
    // The server renderer adds a preload link per image; the page shell preloads them itself.
    const markup = renderToStaticMarkup(
      <MantineProvider theme={appTheme} defaultColorScheme="dark" withCssVariables={false} withGlobalClasses={false}>
        <SignInCard texts={texts} />
      </MantineProvider>,
    ).replace(/<link rel="preload"[^>]*>/g, '');
    cards.push({ language: code, markup });
  }
  return { styles, cards };
}

/** The page shell's templates of the copies: the styles, then one card per language. */
export function signInTemplates({ styles, cards }: SignInCardCopies): string {
  const template = (kind: string, markup: string, language?: string) =>
    `<template ${SIGN_IN_TEMPLATE_ATTRIBUTE}="${kind}"${language ? ` lang="${language}"` : ''}>${markup}</template>`;
  return [template('sign-in-styles', styles), ...cards.map((c) => template('sign-in', c.markup, c.language))].join('\n');
}
