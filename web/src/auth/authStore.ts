// The page's in-memory signed-in state. Components subscribe with a selector,
// other code uses authStore.getState().
import { create } from 'zustand';
import type { User, Workspace } from './types';

export interface AuthStoreState {
  orgId: string | null;
  workspaces: Workspace[];
  user: User | null;
  bootstrapped: boolean;
  accessToken: string | null;
  setOrgId: (id: string | null) => void;
  /** Replaces the list; `orgId` takes the fallback only while it is null. */
  setWorkspaces: (list: Workspace[], fallbackOrgId: string | null) => void;
  setUser: (user: User | null) => void;
  setBootstrapped: () => void;
  clearOrg: () => void;
  setAccessToken: (token: string | null) => void;
  reset: () => void;
}

const initial = {
  orgId: null,
  workspaces: [] as Workspace[],
  user: null,
  bootstrapped: false,
  accessToken: null,
};

export const authStore = create<AuthStoreState>()((set) => ({
  ...initial,
  setOrgId: (id) => set({ orgId: id }),
  setWorkspaces: (list, fallbackOrgId) =>
    set((s) => ({ workspaces: list, orgId: s.orgId ?? fallbackOrgId })),
  setUser: (user) => set({ user }),
  setBootstrapped: () => set({ bootstrapped: true }),
  clearOrg: () => set({ orgId: null }),
  setAccessToken: (token) => set({ accessToken: token }),
  reset: () => set({ ...initial, workspaces: [] }),
}));
