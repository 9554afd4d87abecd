// Hooks that the application root mounts once per window: the analytics identity and
// the stream error reporter.
import { useEffect } from 'react';
import { authStore } from '../auth/authStore';
import { resetAnalyticsIdentity, withAnalytics } from '../analytics/client';
import { reportException, reportOnce, resetReportOnce } from '../analytics/reports';

let lastIdentityKey: string | null = null;

/** Identifies the signed-in user and organisation to the analytics client. */
export function useAnalyticsIdentity(): void {
  const user = authStore((s) => s.user);
  const orgId = authStore((s) => s.orgId);
  const workspaces = authStore((s) => s.workspaces);

  useEffect(() => {
    withAnalytics((client) => {
      try {
        if (!user?.userId) {
          lastIdentityKey = null;
          resetAnalyticsIdentity();
          return;
        }
        const key = `${user.userId}:${orgId ?? ''}`;
        if (key === lastIdentityKey) return;
        lastIdentityKey = key;
        const name = [user.firstName, user.lastName].filter(Boolean).join(' ').trim();
        const person: Record<string, string> = {};
        if (user.email) person.email = user.email;
        if (name) person.name = name;
        client.identify(user.userId, person);
        if (orgId) {
          const ws = workspaces.find((w) => w.organizationId === orgId);
          client.group('organization', orgId, ws?.name ? { name: ws.name } : undefined);
        }
      } catch {
        // Analytics never fails the page.
      }
    });
  }, [user, orgId, workspaces]);
}

interface SseEventDetail {
  url: string;
  error: unknown;
}

const sseKey = (url: string) => `sse:${url.split('?')[0]}`;

/** Reports a failing stream once per outage; an open stream ends the outage. */
export function useSseErrorReporter(): void {
  useEffect(() => {
    const onError = (e: Event) => {
      const detail = (e as CustomEvent<SseEventDetail | null>).detail;
      if (!detail || typeof detail.url !== 'string') return;
      const cut = detail.url.split('?')[0];
      reportOnce(sseKey(detail.url), () => reportException(detail.error, { source: 'sse', sse_url: cut }));
    };
    const onOpen = (e: Event) => {
      const detail = (e as CustomEvent<SseEventDetail | null>).detail;
      if (!detail || typeof detail.url !== 'string') return;
      resetReportOnce(sseKey(detail.url));
    };
    window.addEventListener('vantiro:sse-error', onError);
    window.addEventListener('vantiro:sse-open', onOpen);
    return () => {
      window.removeEventListener('vantiro:sse-error', onError);
      window.removeEventListener('vantiro:sse-open', onOpen);
    };
  }, []);
}

/** Test hook: a fresh page. */
export function resetIdentityForTests(): void {
  lastIdentityKey = null;
}
