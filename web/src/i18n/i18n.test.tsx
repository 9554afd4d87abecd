import { act, render, screen } from '@testing-library/react';
import { IntlMessageFormat } from 'intl-messageformat';
import { I18nextProvider } from 'react-i18next';
import reference from './fixtures/reference-texts.json';
import {
  i18n,
  LANGUAGE_STORAGE_KEY,
  normalizeLanguage,
  setLanguage,
  supportedLanguages,
  translationResources,
  useScopedTranslation,
} from '.';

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
const flat = Object.fromEntries(
  languages.map((l) => [l, flatten(translationResources[l].translation as unknown as Tree)]),
) as Record<(typeof languages)[number], Record<string, string>>;
const placeholders = (text: string) => [...new Set([...text.matchAll(/\{(\w+)/g)].map((m) => m[1]))].sort();

afterEach(() => {
  act(() => setLanguage('en'));
  localStorage.clear();
});

describe('translation tables', () => {
  it('English holds exactly the reference keys and texts', () => {
    expect(Object.keys(flat.en).sort()).toEqual([...reference.keys].sort());
    for (const key of reference.keys) expect(flat.en[key], key).toBe((reference.en as Record<string, string>)[key]);
  });

  it('every language has the same keys, placeholders and plural forms as English', () => {
    for (const lang of languages) {
      expect(Object.keys(flat[lang]).sort(), lang).toEqual([...reference.keys].sort());
      for (const key of reference.keys) {
        expect(placeholders(flat[lang][key]), `${lang} ${key}`).toEqual(placeholders(flat.en[key]));
        expect(flat[lang][key].includes(', plural,'), `${lang} ${key}`).toBe(flat.en[key].includes(', plural,'));
      }
    }
  });

  it('the reference rows of the other languages are used as they stand', () => {
    const rows = reference.otherLanguages as Record<string, Record<string, string>>;
    for (const [key, row] of Object.entries(rows))
      for (const [lang, text] of Object.entries(row)) expect(flat[lang as 'es'][key], `${lang} ${key}`).toBe(text);
  });

  it('every message of every language parses as an ICU message', () => {
    for (const lang of languages)
      for (const [key, text] of Object.entries(flat[lang]))
        expect(() => new IntlMessageFormat(text, lang, undefined, { ignoreTag: true }), `${lang} ${key}`).not.toThrow();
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
      expect(fresh.i18n.language).toBe(language);
      expect(fresh.i18n.t('auth.welcomeBack')).toBe(text);
    }
    vi.resetModules();
  });

  it('setLanguage re-renders scoped texts at once and stores the code', () => {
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
    expect(screen.getByText('2 νέες γραμμές')).toBeInTheDocument();
    expect(localStorage.getItem(LANGUAGE_STORAGE_KEY)).toBe('el');
  });
});
