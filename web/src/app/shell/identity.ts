// How the signed-in user is named in the user menu.

export interface IdentitySource {
  email?: string | null;
  firstName?: string | null;
  lastName?: string | null;
}

export interface UserIdentity {
  displayName: string;
  email: string;
  initials: string;
}

const part = (v: string | null | undefined): string => (typeof v === 'string' ? v.trim() : '');

export function userIdentity(user: IdentitySource): UserIdentity {
  const email = typeof user.email === 'string' ? user.email : '';
  const first = part(user.firstName);
  const last = part(user.lastName);
  const displayName = [first, last].filter(Boolean).join(' ') || email;
  const initials = first || last ? (first.charAt(0) + last.charAt(0)).toUpperCase() : email.charAt(0).toUpperCase();
  return { displayName, email, initials };
}
