import { DECISION_LIMIT_MS, resetStaticSignInForTests, retireStaticSignIn, showStaticSignIn, STATIC_SIGN_IN_ID, SIGN_IN_TEMPLATE_ATTRIBUTE } from './staticSignIn';
import { sessionStore } from './sessionStore';
import { takeSessionRead } from './startupRead';
import { API_ORIGIN } from '../config';
import { LANGUAGE_STORAGE_KEY } from '../i18n/languages';
import { COLOR_SCHEME_STORAGE_KEY } from '../ui/theme/colorScheme';
import { resetFirstScreenReportForTests } from '../platform/window';
import { resetSettingsQueueForTests, settingsStore } from '../settings';
import { installRecordShell, type RecordShell } from '../testing/recordShell';

const WINDOW_COMMANDS = ['plugin:window|set_size', 'plugin:window|set_resizable', 'plugin:window|set_always_on_top'];

// The copies as the build writes them: the kit's styles, then one card per language.
function copiesOf(languages = ['en', 'es']): () => Promise<DocumentFragment> {
  const file = document.createElement('template');
  const template = (kind: string, html: string, lang?: string) => {
    const t = document.createElement('template');
    t.setAttribute(SIGN_IN_TEMPLATE_ATTRIBUTE, kind);
    if (lang) t.lang = lang;
    t.innerHTML = html;
    file.content.append(t);
  };
  template('sign-in-styles', '<style data-mantine-styles="true">:root{--mantine-scale:0.85}</style>');
  for (const lang of languages) template('sign-in', `<div><img src="/logos/vantiro-white.svg" alt="Vantiro"><h1>${lang === 'es' ? 'Bienvenido de nuevo' : 'Welcome back'}</h1><button type="button">sign in</button></div>`, lang);
  return async () => file.content;
}

const copy = () => document.getElementById(STATIC_SIGN_IN_ID);

describe('the build\u2019s copy of the sign-in card', () => {
  let shell: RecordShell;
  let copies: () => Promise<DocumentFragment | null>;

  beforeEach(() => {
    shell = installRecordShell();
    for (const cmd of [...WINDOW_COMMANDS, 'shell:first_screen']) shell.on(cmd, () => null);
    resetFirstScreenReportForTests();
    resetSettingsQueueForTests();
    copies = copiesOf();
  });
  afterEach(async () => {
    resetStaticSignInForTests();
    await takeSessionRead().catch(() => undefined);
    document.body.innerHTML = '';
    document.documentElement.removeAttribute('data-mantine-color-scheme');
    localStorage.clear();
    shell.uninstall();
  });

  type Start = { name: string; setup: () => Promise<void>; shown: boolean };
  const starts: Start[] = [
    { name: 'nothing stored: the card', setup: async () => undefined, shown: true },
    {
      name: 'a device token and a user: no card',
      setup: async () => {
        await sessionStore.update({ userId: 'usr_1' });
        await sessionStore.setDeviceToken('dvt_1', API_ORIGIN);
      },
      shown: false,
    },
    {
      name: 'a fresh cached token: no card',
      setup: () => sessionStore.update({ cachedAccessToken: 'tok', cachedTokenExpiry: Date.now() + 3_600_000 }),
      shown: false,
    },
    { name: 'a device token for another service, no cached token: the card', setup: async () => {
        await sessionStore.update({ userId: 'usr_1' });
        await sessionStore.setDeviceToken('dvt_1', 'https://elsewhere.example');
      }, shown: true },
    { name: 'an update waiting to install: no card', setup: async () => void (await settingsStore.update({ pendingUpdateVersion: '9.9.9' })), shown: false },
  ];

  it.each(starts)('$name', async ({ setup, shown }) => {
    await setup();
    const before = shell.calls.length;
    expect(await showStaticSignIn(copies)).toBe(shown);
    const calls = shell.calls.slice(before).map((c) => c.cmd);
    if (shown) {
      expect(copy()?.style.visibility).toBe('');
      expect(copy()?.querySelector('h1')?.textContent).toBe('Welcome back');
      expect(shell.callsOf('plugin:window|set_size')).toEqual([{ value: { Logical: { width: 440, height: 640 } } }]);
      // The window is sized for the card before it is shown.
      expect(calls.indexOf('shell:first_screen')).toBeGreaterThan(Math.max(...WINDOW_COMMANDS.map((c) => calls.indexOf(c))));
    } else {
      expect(copy()).toBeNull();
      expect(calls).not.toContain('shell:first_screen');
      expect(calls).not.toContain('plugin:window|set_size');
    }
  });

  it('shows the stored language\u2019s card in the stored colour scheme', async () => {
    localStorage.setItem(LANGUAGE_STORAGE_KEY, 'es');
    localStorage.setItem(COLOR_SCHEME_STORAGE_KEY, 'light');
    expect(await showStaticSignIn(copies)).toBe(true);
    expect(copy()?.querySelector('h1')?.textContent).toBe('Bienvenido de nuevo');
    expect(document.documentElement.getAttribute('data-mantine-color-scheme')).toBe('light');
  });

  it.each([
    { name: 'in another window', setup: () => (shell.uninstall(), (shell = installRecordShell('widget-1'))) },
    { name: 'without the copies (a development page)', setup: () => (copies = async () => null) },
    { name: 'without a copy in the stored language', setup: () => (copies = copiesOf(['es'])) },
    { name: 'when the copies cannot be read', setup: () => (copies = () => Promise.reject(new Error('gone'))) },
    // A credential store slow to answer (locked, prompting): the page does not wait on it.
    { name: 'when the reads do not answer in time', setup: () => shell.on('plugin:credentials|get', () => new Promise((r) => setTimeout(() => r(null), DECISION_LIMIT_MS + 150))) },
  ])('starts without the card $name', async ({ setup }) => {
    setup();
    expect(await showStaticSignIn(copies)).toBe(false);
    expect(copy()).toBeNull();
    expect(shell.callsOf('shell:first_screen')).toHaveLength(0);
  });

  it('steps aside for the page\u2019s own card and hands over a click on its button', async () => {
    await showStaticSignIn(copies);
    expect(retireStaticSignIn()).toBe(false);
    expect(copy()).toBeNull();

    resetStaticSignInForTests();
    resetFirstScreenReportForTests();
    await showStaticSignIn(copies);
    copy()!.querySelector('button')!.click();
    expect(retireStaticSignIn()).toBe(true);
    expect(copy()).toBeNull();
    expect(retireStaticSignIn()).toBe(false);
  });
});
