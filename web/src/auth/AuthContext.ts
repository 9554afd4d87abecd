// The current window's sign-in state.
import { createContext, useContext } from 'react';
import type { AuthState } from './types';

const outsideProvider: AuthState = {
  isLoggedIn: false,
  loading: true,
  accessToken: null,
  signOut: async () => {},
};

export const AuthContext = createContext<AuthState>(outsideProvider);

export function useAuth(): AuthState {
  return useContext(AuthContext);
}
