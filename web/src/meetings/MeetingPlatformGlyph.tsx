// Logo marks of the three meeting platforms, drawn inline.

export function MeetingPlatformGlyph({ platform }: { platform: string | null }) {
  if (platform === 'zoom') {
    return (
      <svg width={16} height={16} viewBox="0 0 16 16" aria-hidden="true">
        <rect width="16" height="16" rx="4" fill="#2D8CFF" />
        <path d="M3 5.5h6a1.5 1.5 0 0 1 1.5 1.5v3.5H4.5A1.5 1.5 0 0 1 3 9V5.5Z" fill="#fff" />
        <path d="M11 7.2 13.2 5.6v4.8L11 8.8Z" fill="#fff" />
      </svg>
    );
  }
  if (platform === 'google_meet') {
    return (
      <svg width={19.4} height={16} viewBox="0 0 19.4 16" aria-hidden="true">
        <path d="M0 3.5 3.5 0h8v5H5v6H0Z" fill="#EA4335" />
        <path d="M0 11h5v5H1.6A1.6 1.6 0 0 1 0 14.4Z" fill="#1967D2" />
        <path d="M5 5h6.5v6H5Z" fill="#fff" />
        <path d="M5 11h6.5v5H5Z" fill="#34A853" />
        <path d="M11.5 0h1.9A1.6 1.6 0 0 1 15 1.6V5.5l-3.5 2.5Z" fill="#FBBC04" />
        <path d="M11.5 8 15 5.5l4.4-3.5v12L15 10.5v3.9a1.6 1.6 0 0 1-1.6 1.6h-1.9Z" fill="#00832D" />
        <path d="M0 5h5v6H0Z" fill="#4285F4" />
      </svg>
    );
  }
  if (platform === 'teams') {
    return (
      <svg width={16} height={16} viewBox="0 0 16 16" aria-hidden="true">
        <circle cx="12.2" cy="4" r="2" fill="#7B83EB" />
        <rect x="9.5" y="6.5" width="6.5" height="6.5" rx="2" fill="#7B83EB" />
        <circle cx="7.6" cy="3.4" r="2.4" fill="#5059C9" />
        <rect x="3.5" y="6.5" width="8.5" height="8" rx="2.2" fill="#5059C9" />
        <rect x="0" y="4.5" width="8.5" height="8.5" rx="1.2" fill="#4B53BC" />
        <path d="M2 6.7h4.6v1.2H4.9v3.6H3.7V7.9H2Z" fill="#fff" />
      </svg>
    );
  }
  return null;
}

const KNOWN = new Set(['zoom', 'google_meet', 'teams']);
export const isKnownPlatform = (p: string | null): p is 'zoom' | 'google_meet' | 'teams' => !!p && KNOWN.has(p);
