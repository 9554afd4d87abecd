// Loads the user and the workspaces once per mount of the main window's shell.
import { useEffect, useRef } from 'react';
import { apiFetch } from '../../api/apiFetch';
import { authStore } from '../../auth/authStore';
import { useAuth } from '../../auth/AuthContext';
import { sessionStore } from '../../auth/sessionStore';
import type { User, Workspace } from '../../auth/types';

interface MeAnswer {
  isLoggedIn?: boolean;
  user?: { userId: string; email: string; firstName?: string | null; lastName?: string | null } | null;
}

interface WorkspacesAnswer {
  workspaces?: {
    membership: { organization_id: string; role_title: string };
    organization?: { name?: string | null; slug?: string | null } | null;
  }[];
  currentWorkspaceId?: string | null;
}

export function toUser(me: MeAnswer): User | null {
  if (me?.isLoggedIn !== true || !me.user) return null;
  return {
    userId: me.user.userId,
    email: me.user.email,
    firstName: me.user.firstName ?? null,
    lastName: me.user.lastName ?? null,
  };
}

export function toWorkspaces(answer: WorkspacesAnswer): { list: Workspace[]; fallback: string | null } {
  const list = (answer?.workspaces ?? []).map((w) => ({
    organizationId: w.membership.organization_id,
    name: w.organization?.name || 'Workspace',
    slug: w.organization?.slug ?? null,
    roleTitle: w.membership.role_title,
  }));
  return { list, fallback: answer?.currentWorkspaceId || list[0]?.organizationId || null };
}

export async function runBootstrap(accessToken: string): Promise<void> {
  const store = authStore.getState();
  try {
    const [meRes, wsRes] = await Promise.all([apiFetch('/auth/me', accessToken), apiFetch('/workspaces', accessToken)]);
    const [me, ws] = await Promise.all([meRes.json() as Promise<MeAnswer>, wsRes.json() as Promise<WorkspacesAnswer>]);
    const user = toUser(me);
    const { list, fallback } = toWorkspaces(ws);
    if (user) store.setUser(user);
    store.setWorkspaces(list, fallback);
    store.setBootstrapped();
    if (user) await sessionStore.update({ user, workspaces: list, orgId: authStore.getState().orgId });
  } catch (e) {
    console.error('[useBootstrap] failed:', e);
    authStore.getState().setBootstrapped();
  }
}

export function useBootstrap(): void {
  const { loading, isLoggedIn, accessToken } = useAuth();
  const started = useRef(false);
  useEffect(() => {
    if (loading || !isLoggedIn || !accessToken || started.current) return;
    started.current = true;
    void runBootstrap(accessToken);
  }, [loading, isLoggedIn, accessToken]);
}
