// The sign-in: its state, the token renewal and the persisted record.
export { authStore, type AuthStoreState } from './authStore';
export { AuthContext, useAuth } from './AuthContext';
export { refreshAccessToken } from './refreshAccessToken';
export { sessionStore } from './sessionStore';
export type { AuthState, SessionRecord, User, Workspace } from './types';
