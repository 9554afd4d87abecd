// The sign-in state machine of one window: start-up decision, refresh triggers,
// forced logout on revocation, sign-out.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { API_ORIGIN } from '../config';
import { isPermissionGranted, requestPermission } from '../platform/notification';
import { authStore } from './authStore';
import { decideAuthStep } from './authStep';
import { cutAccessToken } from './logCuts';
import { refreshAccessToken } from './refreshAccessToken';
import { deviceTokenFor, sessionStore } from './sessionStore';
import { takeSessionRead } from './startupRead';
import { isTokenFresh } from './tokens';
import type { AuthState } from './types';

export const LOADING_CAP_MS = 8_000;

interface MachineState {
  isLoggedIn: boolean;
  loading: boolean;
  accessToken: string | null;
}

const STARTING: MachineState = { isLoggedIn: false, loading: true, accessToken: null };
const SIGNED_OUT: MachineState = { isLoggedIn: false, loading: false, accessToken: null };

async function ensureNotificationPermission(): Promise<void> {
  try {
    if (!(await isPermissionGranted())) await requestPermission();
  } catch {
    // Not granted to this window, or no notification service: nothing to do.
  }
}

export function useAuthProvider(): AuthState {
  const [state, setState] = useState<MachineState>(STARTING);
  const started = useRef(false);
  const established = useRef(false);

  const establish = useCallback((token: string) => {
    established.current = true;
    authStore.getState().setAccessToken(token);
    setState({ isLoggedIn: true, loading: false, accessToken: token });
  }, []);

  // The loading cap: a start-up that has not decided in time shows the sign-in page.
  useEffect(() => {
    const timer = setTimeout(() => setState((s) => (s.loading ? SIGNED_OUT : s)), LOADING_CAP_MS);
    return () => clearTimeout(timer);
  }, []);

  useEffect(() => {
    if (started.current) return;
    started.current = true;
    void (async () => {
      try {
        const record = await takeSessionRead();
        const deviceToken = deviceTokenFor(record, API_ORIGIN);
        const step = decideAuthStep(record.cachedAccessToken, record.cachedTokenExpiry, deviceToken, record.userId);
        console.log(
          `[auth:step1] action=${step.kind} userId=${record.userId ? record.userId.slice(0, 8) : 'null'} ` +
            `hasToken=${deviceToken !== null} hasCached=${record.cachedAccessToken !== null}`,
        );
        const store = authStore.getState();
        if (record.workspaces.length > 0) store.setWorkspaces(record.workspaces, record.orgId);
        if (record.user) {
          store.setUser(record.user);
          store.setBootstrapped();
        }
        if (step.kind === 'use-cached') {
          establish(step.accessToken);
          return;
        }
        if (step.kind === 'exchange') {
          const token = await refreshAccessToken();
          console.log(`[auth:step1] exchange result: ${token ? `SUCCESS token=${cutAccessToken(token)}` : 'null'}`);
          if (token) {
            establish(token);
            return;
          }
        }
        console.log('[auth:step1] fell through → no session, show login');
        authStore.getState().setAccessToken(null);
        setState(SIGNED_OUT);
      } catch (e) {
        // No decision: the loading cap signs the user out.
        console.error('[auth:step1] start-up failed:', e);
      }
    })();
  }, [establish]);

  // Forced logout: the page's token was cleared (a refresh saw the device token revoked).
  useEffect(
    () =>
      authStore.subscribe((s, prev) => {
        if (s.accessToken === null && prev.accessToken !== null && established.current) {
          console.warn('[auth:watcher] authStore.accessToken cleared while session was established → forcing logout');
          established.current = false;
          setState(SIGNED_OUT);
        }
      }),
    [],
  );

  // Refresh triggers while signed in.
  useEffect(() => {
    if (!state.isLoggedIn) return;
    const onTrigger = () => {
      void (async () => {
        try {
          const record = await sessionStore.read();
          if (isTokenFresh(record.cachedTokenExpiry)) return;
          const token = await refreshAccessToken();
          if (token && established.current) setState((s) => (s.isLoggedIn ? { ...s, accessToken: token } : s));
        } catch (e) {
          console.error('[auth:refresh] failed:', e);
        }
      })();
    };
    window.addEventListener('focus', onTrigger);
    window.addEventListener('online', onTrigger);
    document.addEventListener('visibilitychange', onTrigger);
    return () => {
      window.removeEventListener('focus', onTrigger);
      window.removeEventListener('online', onTrigger);
      document.removeEventListener('visibilitychange', onTrigger);
    };
  }, [state.isLoggedIn]);

  useEffect(() => {
    if (state.isLoggedIn) void ensureNotificationPermission();
  }, [state.isLoggedIn]);

  const signOut = useCallback(async () => {
    established.current = false;
    setState(SIGNED_OUT);
    authStore.getState().reset();
    await sessionStore.clearDeviceToken();
    await sessionStore.clear();
  }, []);

  return useMemo(() => ({ ...state, signOut }), [state, signOut]);
}
