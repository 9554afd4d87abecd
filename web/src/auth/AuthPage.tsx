// The sign-in page: the browser sign-in through the loopback listener.
import { useEffect, useRef, useState } from 'react';
import { Navigate } from 'react-router';
import { Box, Button, Center, Loader, Stack, Text, Title } from '@mantine/core';
import { API_ORIGIN, WEB_APP_ORIGIN } from '../config';
import { useScopedTranslation } from '../i18n';
import { invoke, type UnlistenFn } from '../platform/bridge';
import { listen } from '../platform/events';
import { currentWindow, reportFirstScreen } from '../platform/window';
import { useAuth } from './AuthContext';
import { sessionStore } from './sessionStore';

const drag = { WebkitAppRegion: 'drag' } as React.CSSProperties;
const noDrag = { WebkitAppRegion: 'no-drag' } as React.CSSProperties;
const background = 'linear-gradient(160deg, #0d1117 0%, #0f0a1e 100%)';

async function prepareSignInWindow(): Promise<void> {
  // Each attempt on its own; the page works in whatever size the window system gives.
  await Promise.allSettled([
    currentWindow.setSize({ width: 440, height: 640 }),
    currentWindow.setResizable(true),
    currentWindow.setAlwaysOnTop(false),
  ]);
}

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
    void Promise.all([windowPrepared.current, loaded]).then(reportFirstScreen);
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

  if (loading) {
    return (
      <Center h="100vh" style={{ background, ...drag }}>
        <Loader color="violet" size="sm" />
      </Center>
    );
  }
  if (isLoggedIn) return <Navigate to="/" replace />;

  return (
    <Box pos="relative" mih="100vh" style={{ background, overflow: 'hidden' }}>
      <Box pos="absolute" top={0} left={0} right={0} h={36} style={drag} />
      <Box
        pos="absolute"
        top="30%"
        left="50%"
        w={480}
        h={480}
        style={{
          transform: 'translate(-50%, -50%)',
          borderRadius: '50%',
          background: 'radial-gradient(circle, rgba(139,92,246,0.12) 0%, transparent 70%)',
          pointerEvents: 'none',
        }}
      />
      <Center mih="100vh" pos="relative">
        <Stack align="center" gap="lg" w="100%" maw={300} style={noDrag}>
          <img ref={logo} src="/logos/vantiro-white.svg" alt="Vantiro" style={{ height: 36, width: 'auto' }} />
          <Stack align="center" gap={6}>
            <Title order={1} c="white" fw={700} style={{ fontSize: 26, letterSpacing: '-0.02em' }}>
              {t('welcomeBack')}
            </Title>
            <Text size="sm" c="dimmed" ta="center" lh={1.6}>
              {t('subtitle')}
            </Text>
          </Stack>
          <Button
            fullWidth
            size="md"
            radius="md"
            variant="gradient"
            gradient={{ from: '#8b5cf6', to: '#3b82f6', deg: 135 }}
            onClick={() => void startSignIn()}
          >
            {t('signIn')}
          </Button>
          {storeError !== null && (
            <Text role="alert" size="sm" c="red.4" ta="center" lh={1.5} data-testid="auth-store-error">
              {t('storeFailed', { error: storeError })}
            </Text>
          )}
        </Stack>
      </Center>
    </Box>
  );
}
