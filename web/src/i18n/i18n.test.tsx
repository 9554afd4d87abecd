import { act, render, screen } from '@testing-library/react';
import { IntlMessageFormat } from 'intl-messageformat';
import { I18nextProvider } from 'react-i18next';
import {
  i18n,
  LANGUAGE_STORAGE_KEY,
  normalizeLanguage,
  loadTranslationTable,
  setLanguage,
  supportedLanguages,
  translationsReady,
  useScopedTranslation,
} from '.';
import en from './locales/en.json';

type Tree = { [key: string]: string | Tree };

function flatten(tree: Tree, prefix = ''): Record<string, string> {
  const out: Record<string, string> = {};
  for (const [name, node] of Object.entries(tree)) {
    const key = prefix ? `${prefix}.${name}` : name;
    if (typeof node === 'string') out[key] = node;
    else Object.assign(out, flatten(node, key));
  }
  return out;
}

const languages = ['en', 'es', 'it', 'el', 'pt'] as const;
const tables = { en, ...Object.fromEntries(await Promise.all(Object.entries(loadTranslationTable).map(async ([l, load]) => [l, await load()]))) };
const flat = Object.fromEntries(languages.map((l) => [l, flatten(tables[l] as Tree)])) as Record<(typeof languages)[number], Record<string, string>>;
// ICU message elements (intl-messageformat's AST): argument kinds by type number.
const KINDS: Record<number, string> = { 1: 'text', 2: 'number', 3: 'date', 4: 'time', 5: 'select', 6: 'plural' };
interface MessageElement {
  type: number;
  value?: string;
  pluralType?: 'cardinal' | 'ordinal';
  options?: Record<string, { value: MessageElement[] }>;
}

/** The message's arguments as "name:kind[:select options]", and what is wrong with its plural or select forms. */
function argumentsOf(text: string, lang: string): { signature: string[]; problems: string[] } {
  const signature = new Set<string>();
  const problems: string[] = [];
  const walk = (elements: MessageElement[]) => {
    for (const e of elements) {
      const kind = KINDS[e.type];
      if (!kind || e.value === undefined) continue;
      const options = Object.keys(e.options ?? {});
      signature.add(kind === 'select' ? `${e.value}:select:${[...options].sort().join('|')}` : `${e.value}:${kind}`);
      if ((kind === 'plural' || kind === 'select') && !options.includes('other')) problems.push(`${e.value} has no "other" form`);
      if (kind === 'plural') {
        const known = new Intl.PluralRules(lang, { type: e.pluralType ?? 'cardinal' }).resolvedOptions().pluralCategories as string[];
        for (const o of options) if (!o.startsWith('=') && !known.includes(o)) problems.push(`${e.value} has a form "${o}" that ${lang} does not use`);
      }
      for (const option of Object.values(e.options ?? {})) walk(option.value);
    }
  };
  walk(new IntlMessageFormat(text, lang, undefined, { ignoreTag: true }).getAst() as unknown as MessageElement[]);
  return { signature: [...signature].sort(), problems };
}

afterEach(() => {
  act(() => setLanguage('en'));
  localStorage.clear();
});

describe('translation tables', () => {
  const english = flat.en;
  const others = languages.filter((l) => l !== 'en');

  it('every language has exactly the keys of English, each with a text', () => {
    expect(Object.keys(english).length).toBeGreaterThan(0);
    for (const lang of others) expect(Object.keys(flat[lang]).sort(), lang).toEqual(Object.keys(english).sort());
    for (const lang of languages) for (const [key, text] of Object.entries(flat[lang])) expect(text.trim(), `${lang} ${key}`).not.toBe('');
  });

  it('every message of every language parses as an ICU message', () => {
    for (const lang of languages)
      for (const [key, text] of Object.entries(flat[lang]))
        expect(() => new IntlMessageFormat(text, lang, undefined, { ignoreTag: true }), `${lang} ${key}`).not.toThrow();
  });

  it('every language has the placeholders of English, of the same kinds, and plural forms its language knows', () => {
    for (const [key, text] of Object.entries(english)) {
      const expected = argumentsOf(text, 'en');
      for (const lang of others) {
        const found = argumentsOf(flat[lang][key], lang);
        expect(found.signature, `${lang} ${key}`).toEqual(expected.signature);
        expect(found.problems, `${lang} ${key}`).toEqual([]);
      }
      expect(expected.problems, `en ${key}`).toEqual([]);
    }
  });

  it('offers the five languages in order', () => {
    expect(supportedLanguages.map((l) => [l.code, l.name])).toEqual([
      ['en', 'English'],
      ['es', 'Español'],
      ['it', 'Italiano'],
      ['el', 'Ελληνικά'],
      ['pt', 'Português'],
    ]);
  });
});

describe('messages', () => {
  const cases: [lang: string, key: string, values: Record<string, unknown> | undefined, expected: string][] = [
    ['en', 'liveSession.transcript.newLines', { count: 1 }, '1 new line'],
    ['en', 'liveSession.transcript.newLines', { count: 3 }, '3 new lines'],
    ['en', 'liveSession.transcript.newLines', { count: 0 }, '0 new lines'],
    ['en', 'liveSession.transcript.newLines', { count: 12345 }, '12,345 new lines'],
    ['es', 'liveSession.transcript.newLines', { count: 12345 }, '12.345 líneas nuevas'],
    ['es', 'liveSession.transcript.newLines', { count: 1 }, '1 línea nueva'],
    ['it', 'liveSession.transcript.newLines', { count: 0 }, '0 nuove righe'],
    ['el', 'liveSession.transcript.newLines', { count: 1 }, '1 νέα γραμμή'],
    ['pt', 'liveSession.transcript.newLines', { count: 0 }, '0 linha nova'],
    ['pt', 'liveSession.transcript.newLines', { count: 2 }, '2 linhas novas'],
    [
      'en',
      'liveSession.postCall.overview.biggestGap',
      { lever: 'Empathy', count: 1 },
      'Biggest gap in the call: Empathy — 1 coaching moment still open.',
    ],
    [
      'pt',
      'liveSession.postCall.overview.biggestGap',
      { lever: 'Empatia', count: 0 },
      'Maior lacuna desta chamada: Empatia — 0 momento de coaching ainda em aberto.',
    ],
    // Plain placeholders take the value's digits, without grouping.
    ['en', 'history.totalCount', { count: 12345 }, '12345 total'],
    ['es', 'credits.tooltip', { used: 1200, allocated: 3000, remaining: 1800 }, '1200 / 3000 minutos de reunión utilizados · 1800 restantes'],
    // Values are inserted as they are; the rendering layer escapes.
    ['en', 'liveSessionBadge.goTo', { title: '<b>Q3 & more</b>' }, 'Go to: <b>Q3 & more</b>'],
    // A missing value leaves the raw message.
    ['en', 'history.pagination.showing', { start: 1, end: 20 }, 'Showing {start} to {end} of {total} results'],
    // Unknown languages and unknown keys.
    ['fr', 'auth.welcomeBack', undefined, 'Welcome back'],
    ['el', 'auth.noSuchKey', undefined, 'auth.noSuchKey'],
  ];

  beforeAll(() => i18n.loadLanguages(['es', 'it', 'el', 'pt']));

  it.each(cases)('%s %s %j', (lang, key, values, expected) => {
    expect(i18n.getFixedT(lang)(key, values)).toBe(expected);
  });

  it('a message that does not parse is shown raw', async () => {
    i18n.addResource('en', 'translation', 'test.broken', 'Broken {count, plural, one {#}');
    expect(i18n.t('test.broken', { count: 1 })).toBe('Broken {count, plural, one {#}');
  });
});

describe('language choice', () => {
  it('normalizeLanguage keeps the five codes and maps others to English', () => {
    expect(['en', 'es', 'it', 'el', 'pt', 'fr', '', null, 'EN'].map((c) => normalizeLanguage(c))).toEqual([
      'en', 'es', 'it', 'el', 'pt', 'en', 'en', 'en', 'en',
    ]);
  });

  it('starts from the stored language, unchanged, or English', async () => {
    for (const [stored, language, text] of [
      [null, 'en', 'Welcome back'],
      ['it', 'it', 'Bentornato'],
      ['fr', 'fr', 'Welcome back'],
    ] as const) {
      vi.resetModules();
      localStorage.clear();
      if (stored) localStorage.setItem(LANGUAGE_STORAGE_KEY, stored);
      const fresh = await import('.');
      await fresh.translationsReady;
      expect(fresh.i18n.language).toBe(language);
      expect(fresh.i18n.t('auth.welcomeBack')).toBe(text);
    }
    vi.resetModules();
  });

  it('only English ships with the page; another language is loaded before the texts switch', async () => {
    await translationsReady;
    expect(i18n.hasResourceBundle('en', 'translation')).toBe(true);
    expect(i18n.hasResourceBundle('fr', 'translation')).toBe(false);
    act(() => setLanguage('fr'));
    // The stored code applies at once; the texts of a language without a table are English.
    expect(localStorage.getItem(LANGUAGE_STORAGE_KEY)).toBe('fr');
    await vi.waitFor(() => expect(i18n.language).toBe('fr'));
    expect(i18n.t('auth.welcomeBack')).toBe('Welcome back');
  });

  it('setLanguage re-renders scoped texts once the table is there and stores the code', async () => {
    function Title() {
      const t = useScopedTranslation('liveSession.transcript');
      return <p>{t('newLines', { count: 2 })}</p>;
    }
    render(
      <I18nextProvider i18n={i18n}>
        <Title />
      </I18nextProvider>,
    );
    expect(screen.getByText('2 new lines')).toBeInTheDocument();
    act(() => setLanguage('el'));
    expect(await screen.findByText('2 νέες γραμμές')).toBeInTheDocument();
    expect(localStorage.getItem(LANGUAGE_STORAGE_KEY)).toBe('el');
  });
});
