import { fireEvent, screen, waitFor } from '@testing-library/react';
import { AuthPage, acceptCallback } from './AuthPage';
import { AuthContext } from './AuthContext';
import { sessionStore } from './sessionStore';
import { installRecordShell, type RecordShell } from '../testing/recordShell';
import { renderInKit } from '../testing/renderApp';
import { API_ORIGIN, WEB_APP_ORIGIN } from '../config';
import { MemoryRouter } from 'react-router';
import type { AuthState } from './types';
import { resetFirstScreenReportForTests } from '../platform/window';
import { resetStaticSignInForTests, showStaticSignIn, SIGN_IN_TEMPLATE_ATTRIBUTE, STATIC_SIGN_IN_ID } from './staticSignIn';
import { takeSessionRead } from './startupRead';

const signedOut: AuthState = { isLoggedIn: false, loading: false, accessToken: null, signOut: async () => {} };
const CALLBACK = 'http://127.0.0.1:52731/callback?device_token=dvt_abcdefghijkl&user_id=usr_demo_4f7a2c91e0';

describe('AuthPage', () => {
  let shell: RecordShell;
  const output: string[] = [];

  beforeEach(() => {
    shell = installRecordShell();
    shell.on('start_desktop_auth', () => null);
    for (const cmd of ['plugin:window|set_size', 'plugin:window|set_resizable', 'plugin:window|set_always_on_top']) shell.on(cmd, () => null);
    output.length = 0;
    for (const level of ['log', 'warn', 'error'] as const) {
      vi.spyOn(console, level).mockImplementation((...a: unknown[]) => void output.push(a.map(String).join(' ')));
    }
  });
  afterEach(() => {
    vi.restoreAllMocks();
    shell.uninstall();
  });

  const renderPage = (auth = signedOut) =>
    renderInKit(
      <MemoryRouter>
        <AuthContext.Provider value={auth}>
          <AuthPage />
        </AuthContext.Provider>
      </MemoryRouter>,
    );

  it('shows the sign-in card and sizes the window for it', async () => {
    renderPage();
    expect(screen.getByRole('img', { name: 'Vantiro' })).toHaveAttribute('src', '/logos/vantiro-white.svg');
    expect(screen.getByText('Welcome back')).toBeInTheDocument();
    expect(screen.getByText('Sign in to start live coaching')).toBeInTheDocument();
    await waitFor(() => expect(shell.callsOf('plugin:window|set_size')).toHaveLength(1));
    expect(shell.callsOf('plugin:window|set_resizable')).toEqual([{ value: true }]);
    expect(shell.callsOf('plugin:window|set_always_on_top')).toEqual([{ value: false }]);
  });

  it('reports its first screen to the shell once, when the card shows with the window sized, not while loading', async () => {
    resetFirstScreenReportForTests();
    shell.on('shell:first_screen', () => null);
    const loadingView = renderPage({ ...signedOut, loading: true });
    await waitFor(() => expect(shell.callsOf('plugin:window|set_size')).toHaveLength(1));
    await new Promise((r) => setTimeout(r, 50));
    expect(shell.callsOf('shell:first_screen')).toHaveLength(0);
    loadingView.unmount();

    renderPage();
    fireEvent.load(screen.getByRole('img', { name: 'Vantiro' }));
    await waitFor(() => expect(shell.callsOf('shell:first_screen')).toHaveLength(1));
    renderPage();
    await new Promise((r) => setTimeout(r, 50));
    expect(shell.callsOf('shell:first_screen')).toHaveLength(1);
  });

  it('takes the place of the build\u2019s copy of the card, and a click made on the copy starts the sign-in', async () => {
    resetFirstScreenReportForTests();
    shell.on('shell:first_screen', () => null);
    const file = document.createElement('template');
    for (const [kind, html] of [['sign-in-styles', ''], ['sign-in', '<div><button type="button">Sign in with Vantiro</button></div>']]) {
      const t = document.createElement('template');
      t.setAttribute(SIGN_IN_TEMPLATE_ATTRIBUTE, kind);
      t.lang = 'en';
      t.innerHTML = html;
      file.content.append(t);
    }
    try {
      expect(await showStaticSignIn(async () => file.content)).toBe(true);
      document.getElementById(STATIC_SIGN_IN_ID)!.querySelector('button')!.click();
      renderPage();
      fireEvent.load(screen.getByRole('img', { name: 'Vantiro' }));
      await waitFor(() => expect(shell.callsOf('start_desktop_auth')).toHaveLength(1));
      expect(document.getElementById(STATIC_SIGN_IN_ID)).toBeNull();
      expect(shell.callsOf('shell:first_screen')).toHaveLength(1);
    } finally {
      resetStaticSignInForTests();
      await takeSessionRead();
    }
  });

  it('starts the browser sign-in and records the callback', async () => {
    const reload = vi.fn();
    vi.spyOn(window, 'location', 'get').mockReturnValue({ ...window.location, reload } as Location);
    renderPage();
    fireEvent.click(screen.getByRole('button', { name: 'Sign in with Vantiro' }));
    await waitFor(() => expect(shell.callsOf('start_desktop_auth')).toEqual([{ bridgeUrl: `${WEB_APP_ORIGIN}/auth/desktop` }]));
    expect(shell.callsOf('plugin:event|listen')).toEqual([{ event: 'oauth://url' }]);

    shell.emit('oauth://url', CALLBACK);
    shell.emit('oauth://url', CALLBACK.replace('dvt_abcdefghijkl', 'dvt_second'));
    await waitFor(() => expect(reload).toHaveBeenCalledTimes(1));
    const record = await sessionStore.read();
    expect(record).toMatchObject({ userId: 'usr_demo_4f7a2c91e0', deviceToken: 'dvt_abcdefghijkl', deviceTokenApiUrl: API_ORIGIN });
    expect(output).toContain('[auth:oauth] received deviceToken=dvt_abcd… userId=usr_demo…');
    expect(output).toContain('[auth:oauth] wrote to disk, reloading…');
    expect(output.join('\n')).not.toContain('dvt_abcdefghijkl');
    expect(shell.callsOf('plugin:event|unlisten')).toEqual([{ event: 'oauth://url' }]);
  });

  it('logs a failure to open the browser and lets the button work again', async () => {
    shell.on('start_desktop_auth', () => {
      throw 'No browser found';
    });
    renderPage();
    fireEvent.click(screen.getByRole('button', { name: 'Sign in with Vantiro' }));
    await waitFor(() => expect(output).toContain('[AuthPage] failed to open system browser: No browser found'));
    expect(shell.callsOf('plugin:event|unlisten')).toHaveLength(1);
    fireEvent.click(screen.getByRole('button', { name: 'Sign in with Vantiro' }));
    await waitFor(() => expect(shell.callsOf('start_desktop_auth')).toHaveLength(2));
  });

  it.each([
    ['without a user id', 'http://127.0.0.1:1/callback?device_token=dvt_abcdefghijkl', 'deviceToken=dvt_abcd… userId=null…'],
    ['without a device token', 'http://127.0.0.1:1/callback?user_id=u1&device_token=', 'deviceToken=null… userId=u1…'],
    ['that is not a URL', 'garbage', 'deviceToken=null… userId=null…'],
  ])('a callback %s writes nothing', async (_n, url, logged) => {
    expect(await acceptCallback(url)).toEqual({ kind: 'ignored' });
    expect(output).toContain(`[auth:oauth] received ${logged}`);
    expect(output).toContain('[auth:oauth] missing token or userId — aborting');
    expect(shell.secrets.size).toBe(0);
    expect(shell.files.size).toBe(0);
  });

  it('a refused credential store is shown on the page, records nothing, and a retry works once it accepts', async () => {
    const reload = vi.fn();
    vi.spyOn(window, 'location', 'get').mockReturnValue({ ...window.location, reload } as Location);
    const refusal = 'credential store unavailable: Cannot create an item in a locked collection';
    shell.failCredentials(refusal);
    renderPage();
    fireEvent.click(screen.getByRole('button', { name: 'Sign in with Vantiro' }));
    await waitFor(() => expect(shell.callsOf('start_desktop_auth')).toHaveLength(1));
    shell.emit('oauth://url', CALLBACK);
    expect(await screen.findByRole('alert')).toHaveTextContent(`Could not save your sign-in: ${refusal}`);
    expect(output).toContain(`[auth:oauth] could not store the sign-in: ${refusal}`);
    const recorded = [...shell.files.values()].flatMap((f) => [...f.values()]);
    expect(JSON.stringify(recorded)).not.toContain('usr_demo');
    expect(reload).not.toHaveBeenCalled();

    shell.failCredentials(null);
    fireEvent.click(screen.getByRole('button', { name: 'Sign in with Vantiro' }));
    await waitFor(() => expect(shell.callsOf('start_desktop_auth')).toHaveLength(2));
    expect(screen.queryByRole('alert')).toBeNull();
    shell.emit('oauth://url', CALLBACK);
    await waitFor(() => expect(reload).toHaveBeenCalledTimes(1));
    expect(await sessionStore.read()).toMatchObject({ userId: 'usr_demo_4f7a2c91e0', deviceToken: 'dvt_abcdefghijkl' });
  });

  it('shows only the loader while loading, and leaves once signed in', () => {
    const { container, unmount } = renderPage({ ...signedOut, loading: true });
    expect(container.querySelector('.mantine-Loader-root')).not.toBeNull();
    expect(screen.queryByText('Welcome back')).toBeNull();
    unmount();
    renderPage({ ...signedOut, isLoggedIn: true, accessToken: 't' });
    expect(screen.queryByText('Welcome back')).toBeNull();
  });
});
