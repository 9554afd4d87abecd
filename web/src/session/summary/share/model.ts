// Rules of the summary-sharing dialog: recipients, typed addresses, what can be sent.

export const MAX_EXTERNAL = 20;
export const NOTE_MAX = 2000;
export const CLOSE_AFTER_SENT_MS = 1200;
const ADDRESS = /^[^\s@]+@[^\s@]+\.[^\s@]{2,}$/;

export interface ShareRecipient {
  userId?: string;
  email: string;
  name: string | null;
  roleTitle: string | null;
  wasOnCall: boolean;
  receivedAt: string | null;
}

export interface ShareSection {
  key: string;
  label: string;
  itemCount: number | null;
  internalOnly: boolean;
  preview: string;
}

export interface ShareOptions {
  meeting: { title: string; endedAtLabel: string | null };
  teammates: ShareRecipient[];
  externalAttendees: ShareRecipient[];
  sections: ShareSection[];
}

export interface ShareResult {
  sent: number;
  failed: string[];
}

/** The key a teammate is selected by: its user id, else its address. */
export const teammateKey = (r: ShareRecipient): string => r.userId ?? r.email;

/** Replaces the first `{name}` of a translated text. */
export const fill = (text: string, name: string, value: string | number): string => text.replace(`{${name}}`, String(value));

/** Selected attendees, then typed addresses, without repeats. */
export function externalRecipients(attendees: readonly string[], typed: readonly string[]): string[] {
  return [...new Set([...attendees, ...typed])];
}

export function matchesSearch(r: ShareRecipient, search: string): boolean {
  const q = search.trim().toLowerCase();
  if (!q) return true;
  return [r.name, r.roleTitle, r.email].some((v) => !!v && v.toLowerCase().includes(q));
}

export type AddResult = { ok: true; added: string[] } | { ok: false; error: 'invalid' | 'limit' } | { ok: false; error: null };

/** What adding the address field's text does; `current` are the external recipients. */
export function parseAddresses(entry: string, current: readonly string[]): AddResult {
  if (!entry.trim()) return { ok: false, error: null };
  const pieces = [
    ...new Set(
      entry
        .split(/[\s,;]+/)
        .map((p) => p.trim().toLowerCase())
        .filter((p) => p.includes('@')),
    ),
  ];
  const fresh = pieces.filter((p) => ADDRESS.test(p) && !current.includes(p));
  if (fresh.length === 0) return { ok: false, error: 'invalid' };
  if (current.length + fresh.length > MAX_EXTERNAL) return { ok: false, error: 'limit' };
  return { ok: true, added: fresh };
}

export function isSendable(p: {
  hasOptions: boolean;
  sending: boolean;
  sent: boolean;
  sections: number;
  teammates: number;
  externals: number;
}): boolean {
  return p.hasOptions && !p.sending && !p.sent && p.sections > 0 && p.externals <= MAX_EXTERNAL && p.teammates + p.externals > 0;
}

/** The short month and day in the interface language, or the text itself when it is not a date. */
export function formatReceived(value: string, locale: string): string {
  const t = Date.parse(value);
  if (Number.isNaN(t)) return value;
  try {
    return new Intl.DateTimeFormat(locale, { month: 'short', day: 'numeric' }).format(new Date(t));
  } catch {
    return new Intl.DateTimeFormat('en', { month: 'short', day: 'numeric' }).format(new Date(t));
  }
}

// --- reading the service's answers ---------------------------------------------------------

type Obj = Record<string, unknown>;
const isObj = (v: unknown): v is Obj => typeof v === 'object' && v !== null && !Array.isArray(v);
const str = (v: unknown): string | null => (typeof v === 'string' ? v : null);

function readRecipient(v: unknown, teammate: boolean): ShareRecipient | null {
  if (!isObj(v) || typeof v.email !== 'string') return null;
  const userId = teammate && typeof v.userId === 'string' ? v.userId : undefined;
  return {
    ...(userId !== undefined ? { userId } : {}),
    email: v.email,
    name: str(v.name),
    roleTitle: str(v.roleTitle),
    wasOnCall: v.wasOnCall === true,
    receivedAt: str(v.receivedAt),
  };
}

function readSection(v: unknown): ShareSection | null {
  if (!isObj(v) || typeof v.key !== 'string') return null;
  return {
    key: v.key,
    label: str(v.label) ?? v.key,
    itemCount: typeof v.itemCount === 'number' && Number.isFinite(v.itemCount) ? v.itemCount : null,
    internalOnly: v.internalOnly === true,
    preview: str(v.preview) ?? '',
  };
}

const listOf = <T>(v: unknown, read: (x: unknown) => T | null): T[] =>
  (Array.isArray(v) ? v : []).map(read).filter((x): x is T => x !== null);

export function readShareOptions(v: unknown): ShareOptions {
  const o = isObj(v) ? v : {};
  const meeting = isObj(o.meeting) ? o.meeting : {};
  return {
    meeting: { title: str(meeting.title) ?? '', endedAtLabel: str(meeting.endedAtLabel) },
    teammates: listOf(o.teammates, (x) => readRecipient(x, true)),
    externalAttendees: listOf(o.externalAttendees, (x) => readRecipient(x, false)),
    sections: listOf(o.sections, readSection),
  };
}

export function readShareResult(v: unknown): ShareResult {
  if (!isObj(v) || typeof v.sent !== 'number') throw new Error('share answer without a count');
  return { sent: v.sent, failed: Array.isArray(v.failed) ? v.failed.filter((x): x is string => typeof x === 'string') : [] };
}
