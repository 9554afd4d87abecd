// Records of the signed-in user, shared by the auth store, the sign-in record and the screens.

export interface User {
  userId: string;
  email: string;
  firstName: string | null;
  lastName: string | null;
}

export interface Workspace {
  organizationId: string;
  name: string;
  slug: string | null;
  roleTitle: string;
}

/** The persisted sign-in. The two tokens live in the credential store, never in the file. */
export interface SessionRecord {
  deviceToken: string | null;
  deviceTokenApiUrl: string | null;
  userId: string | null;
  cachedAccessToken: string | null;
  cachedTokenExpiry: number | null;
  user: User | null;
  workspaces: Workspace[];
  orgId: string | null;
}

export interface AuthState {
  isLoggedIn: boolean;
  loading: boolean;
  accessToken: string | null;
  signOut: () => Promise<void>;
}
