// The sign-in page: the browser sign-in through the loopback listener.
import { useEffect, useRef, useState } from 'react';
import { Navigate } from 'react-router';
import { Center, Loader } from '@mantine/core';
import { API_ORIGIN, WEB_APP_ORIGIN } from '../config';
import { useScopedTranslation } from '../i18n';
import { invoke, type UnlistenFn } from '../platform/bridge';
import { listen } from '../platform/events';
import { reportFirstScreen } from '../platform/window';
import { useAuth } from './AuthContext';
import { sessionStore } from './sessionStore';
import { SIGN_IN_BACKGROUND, SignInCard } from './SignInCard';
import { prepareSignInWindow, retireStaticSignIn } from './staticSignIn';

const drag = { WebkitAppRegion: 'drag' } as React.CSSProperties;

const first8 = (v: string | null) => (v ? v.slice(0, 8) : 'null');

export type CallbackOutcome =
  | { kind: 'stored' }
  | { kind: 'ignored' }
  /** The credential store refused the tokens; `error` is its message. */
  | { kind: 'failed'; error: string };

const errorText = (e: unknown) => (typeof e === 'string' ? e : e instanceof Error ? e.message : String(e));

/** Reads the loopback callback URL and records the sign-in: nothing is recorded unless the token is stored. */
export async function acceptCallback(payload: unknown): Promise<CallbackOutcome> {
  let deviceToken: string | null = null;
  let userId: string | null = null;
  try {
    const url = new URL(String(payload));
    deviceToken = url.searchParams.get('device_token') || null;
    userId = url.searchParams.get('user_id') || null;
  } catch {
    // Not a URL: both stay missing.
  }
  console.log(`[auth:oauth] received deviceToken=${first8(deviceToken)}… userId=${first8(userId)}…`);
  if (!deviceToken || !userId) {
    console.warn('[auth:oauth] missing token or userId — aborting');
    return { kind: 'ignored' };
  }
  try {
    // One update: the token goes to the credential store first, the file is written only after.
    await sessionStore.update({ userId, deviceToken, deviceTokenApiUrl: API_ORIGIN });
  } catch (e) {
    console.error('[auth:oauth] could not store the sign-in:', e);
    return { kind: 'failed', error: errorText(e) };
  }
  console.log('[auth:oauth] wrote to disk, reloading…');
  return { kind: 'stored' };
}

export function AuthPage() {
  const { loading, isLoggedIn } = useAuth();
  const t = useScopedTranslation('auth');
  const unlisten = useRef<UnlistenFn | null>(null);
  const windowPrepared = useRef<Promise<void> | null>(null);
  const logo = useRef<HTMLImageElement | null>(null);
  const [storeError, setStoreError] = useState<string | null>(null);
  const startSignInRef = useRef<() => Promise<void>>(async () => undefined);

  const stopListening = () => {
    unlisten.current?.();
    unlisten.current = null;
  };

  useEffect(() => {
    windowPrepared.current = prepareSignInWindow();
    return stopListening;
  }, []);

  // The card is the first screen: complete once the window has its size and the logo is drawn.
  const showingCard = !loading && !isLoggedIn;
  useEffect(() => {
    if (!showingCard) return;
    const image = logo.current;
    const loaded =
      image && !image.complete
        ? new Promise<void>((resolve) => {
            image.addEventListener('load', () => resolve(), { once: true });
            image.addEventListener('error', () => resolve(), { once: true });
          })
        : undefined;
    void Promise.all([windowPrepared.current, loaded]).then(() => {
      // This card now stands where the build's copy showed; a click on the copy counts here.
      const clickedBefore = retireStaticSignIn();
      reportFirstScreen();
      if (clickedBefore) void startSignInRef.current();
    });
  }, [showingCard]);

  const startSignIn = async () => {
    stopListening();
    setStoreError(null);
    let heard = false;
    try {
      const stop = await listen<string>('oauth://url', (event) => {
        if (heard) return;
        heard = true;
        stopListening();
        void acceptCallback(event.payload).then((outcome) => {
          if (outcome.kind === 'stored') window.location.reload();
          else if (outcome.kind === 'failed') setStoreError(outcome.error);
        });
      });
      if (heard) stop();
      else unlisten.current = stop;
      await invoke('start_desktop_auth', { bridgeUrl: `${WEB_APP_ORIGIN}/auth/desktop` });
    } catch (e) {
      stopListening();
      console.error('[AuthPage] failed to open system browser:', e);
    }
  };

  startSignInRef.current = startSignIn;

  if (loading) {
    return (
      <Center h="100vh" style={{ background: SIGN_IN_BACKGROUND, ...drag }}>
        <Loader color="violet" size="sm" />
      </Center>
    );
  }
  if (isLoggedIn) return <Navigate to="/" replace />;

  return (
    <SignInCard
      texts={{ welcomeBack: t('welcomeBack'), subtitle: t('subtitle'), signIn: t('signIn') }}
      logoRef={logo}
      onSignIn={() => void startSignIn()}
      error={storeError === null ? null : t('storeFailed', { error: storeError })}
    />
  );
}
