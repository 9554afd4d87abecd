// First-party usage events, sent to the service's "/analytics/track".
import { useEffect, useRef } from 'react';
import { apiFetch } from './apiFetch';
import { authStore } from '../auth';

export interface TrackContext {
  source: 'desktop';
  userId?: string;
  orgId?: string;
}

export type TrackRequest =
  | { type: 'track'; eventName: string; props?: Record<string, unknown>; context: TrackContext }
  | { type: 'identify'; payload: Record<string, unknown>; context: TrackContext }
  | { type: 'page'; name: string; props?: Record<string, unknown>; context: TrackContext };

function currentContext(): TrackContext {
  const { user, orgId } = authStore.getState();
  const context: TrackContext = { source: 'desktop' };
  if (user?.userId) context.userId = user.userId;
  if (orgId) context.orgId = orgId;
  return context;
}

/** Sends one request; a failure is dropped after apiFetch has reported it. */
export async function postAnalytics(request: TrackRequest): Promise<void> {
  try {
    await apiFetch('/analytics/track', authStore.getState().accessToken ?? '', {
      method: 'POST',
      body: JSON.stringify(request),
    });
  } catch {
    // Usage events are best effort.
  }
}

const operations = {
  track(eventName: string, props?: Record<string, unknown>) {
    return postAnalytics(
      props === undefined
        ? { type: 'track', eventName, context: currentContext() }
        : { type: 'track', eventName, props, context: currentContext() },
    );
  },
  identify(payload: Record<string, unknown>) {
    return postAnalytics({ type: 'identify', payload, context: currentContext() });
  },
  page(name: string, props?: Record<string, unknown>) {
    return postAnalytics(
      props === undefined ? { type: 'page', name, context: currentContext() } : { type: 'page', name, props, context: currentContext() },
    );
  },
};

export function useAnalytics(): typeof operations {
  return operations;
}

/** Tracks the event the first time `enabled` is true during this mount, never again. */
export function useTrackOnce(eventName: string, props?: Record<string, unknown>, enabled = true): void {
  const sent = useRef(false);
  const latest = useRef({ eventName, props });
  latest.current = { eventName, props };
  useEffect(() => {
    if (!enabled || sent.current) return;
    sent.current = true;
    void operations.track(latest.current.eventName, latest.current.props);
  }, [enabled]);
}
