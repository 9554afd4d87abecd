import { renderSignInCards, signInTemplates } from './signInCardMarkup';
import { SignInCard } from './SignInCard';
import { supportedLanguages } from '../i18n';
import { renderInKit } from '../testing/renderApp';
import en from '../i18n/locales/en.json';
import es from '../i18n/locales/es.json';
import el from '../i18n/locales/el.json';

// What a reader sees of an element tree: tags, classes, attributes other than the style, texts.
type Shape = { tag: string; classes: string[]; attributes: Record<string, string>; text: string; children: Shape[] };
function shape(el: Element): Shape {
  const attributes: Record<string, string> = {};
  for (const a of el.attributes) if (a.name !== 'style' && a.name !== 'class') attributes[a.name] = a.value;
  return {
    tag: el.tagName,
    classes: [...el.classList].sort(),
    attributes,
    text: [...el.childNodes].filter((n) => n.nodeType === Node.TEXT_NODE).map((n) => n.textContent).join(''),
    children: [...el.children].map(shape),
  };
}

const parse = (markup: string) => {
  const t = document.createElement('template');
  t.innerHTML = markup;
  return t.content;
};

describe('the build\u2019s copies of the sign-in card', () => {
  it('has one card per language in its texts, and the kit\u2019s styles once', async () => {
    const copies = await renderSignInCards();
    expect(copies.cards.map((c) => c.language)).toEqual(supportedLanguages.map((l) => l.code));
    for (const [language, table] of [['en', en], ['es', es], ['el', el]] as const) {
      const card = parse(copies.cards.find((c) => c.language === language)!.markup);
      expect(card.querySelector('h1')?.textContent).toBe(table.auth.welcomeBack);
      expect(card.querySelector('p')?.textContent).toBe(table.auth.subtitle);
      expect(card.querySelector('button')?.textContent).toBe(table.auth.signIn);
      // Only the card: the kit's styles and the images' preloads are the shell's own.
      expect(card.querySelectorAll('style, link')).toHaveLength(0);
    }
    expect(parse(copies.styles).querySelectorAll('style[data-mantine-styles]').length).toBeGreaterThan(0);

    const shell = parse(signInTemplates(copies));
    expect(shell.querySelectorAll('template[data-first-screen="sign-in"]')).toHaveLength(supportedLanguages.length);
    expect(shell.querySelectorAll('template[data-first-screen="sign-in-styles"]')).toHaveLength(1);
  });

  it('is the card the page draws', async () => {
    const copies = await renderSignInCards();
    const copy = parse(copies.cards.find((c) => c.language === 'en')!.markup).firstElementChild!;
    const { container } = renderInKit(
      <SignInCard texts={{ welcomeBack: en.auth.welcomeBack, subtitle: en.auth.subtitle, signIn: en.auth.signIn }} onSignIn={() => undefined} />,
    );
    // The kit's provider puts its style elements first; the card follows them.
    const live = [...container.children].find((e) => e.tagName !== 'STYLE')!;
    expect(shape(copy)).toEqual(shape(live));
  });
});
