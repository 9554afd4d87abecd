// The rows of the meetings table: filtering, sorting, sections and group labels.
import type { SessionHistoryItem } from './types';
import { botStatusStyles, isRunningStatus } from './botStatus';

export const DAY_MS = 86_400_000;
const FOUR_HOURS_MS = 14_400_000;

export type StatusFilter = string; // "all" or a bot status
export type DateFilter = 'all' | '24h' | '7d' | '30d';
export type SortKey = 'time' | 'name';
export type SortDirection = 'desc' | 'asc';

export interface MeetingFilters {
  status: StatusFilter;
  date: DateFilter;
  search: string;
  sortKey: SortKey;
  direction: SortDirection;
}

export const initialFilters: MeetingFilters = { status: 'all', date: 'all', search: '', sortKey: 'time', direction: 'desc' };

export interface MeetingRow extends SessionHistoryItem {
  displaySection: 'upcoming' | 'past';
  displayGroupLabel: string | null;
}

export interface GroupLabels {
  today: string;
  tomorrow: string;
  yesterday: string;
  past: string;
}

/** Milliseconds since the epoch, or null when absent or unparsable. */
export function parseTime(iso: string | null | undefined): number | null {
  if (!iso) return null;
  const t = Date.parse(iso);
  return Number.isFinite(t) ? t : null;
}

function localMidnight(ms: number): number {
  const d = new Date(ms);
  d.setHours(0, 0, 0, 0);
  return d.getTime();
}

export function dayOffset(ms: number, now: number): number {
  return Math.round((localMidnight(ms) - localMidnight(now)) / DAY_MS);
}

const shortDate = new Intl.DateTimeFormat('en-US', { weekday: 'short', month: 'short', day: 'numeric' });
const fullDate = new Intl.DateTimeFormat('en-US', { month: 'short', day: 'numeric', year: 'numeric' });
const clockTime = new Intl.DateTimeFormat('en-US', { hour: 'numeric', minute: '2-digit' });

/** "Tue, Jan 7" */
export const formatGroupDate = (ms: number): string => shortDate.format(ms);
/** "Jan 5, 2025" */
export const formatMeetingDate = (ms: number): string => fullDate.format(ms);
/** "3:05 PM" */
export const formatMeetingTime = (ms: number): string => clockTime.format(ms);

const DATE_DAYS: Record<Exclude<DateFilter, 'all'>, number> = { '24h': 1, '7d': 7, '30d': 30 };

export function filterMeetings(sessions: readonly SessionHistoryItem[], f: MeetingFilters, now: number): SessionHistoryItem[] {
  const needle = f.search.trim().toLowerCase();
  return sessions.filter((m) => {
    if (f.status !== 'all' && m.botStatus !== f.status) return false;
    if (f.date !== 'all') {
      const start = parseTime(m.startAt);
      if (start !== null && Math.abs(now - start) / DAY_MS > DATE_DAYS[f.date]) return false;
    }
    if (needle && !(m.title ?? '').toLowerCase().includes(needle)) return false;
    return true;
  });
}

const titleKey = (m: SessionHistoryItem): string => (m.title ?? '').trim().toLowerCase();
const byTitle = (a: SessionHistoryItem, b: SessionHistoryItem): number => titleKey(a).localeCompare(titleKey(b));

/** Splits, sorts and labels the (already filtered) meetings. */
export function arrangeMeetings(
  sessions: readonly SessionHistoryItem[],
  sortKey: SortKey,
  direction: SortDirection,
  now: number,
  labels: GroupLabels,
): MeetingRow[] {
  const upcoming: SessionHistoryItem[] = [];
  const past: SessionHistoryItem[] = [];
  for (const m of sessions) {
    const start = parseTime(m.startAt);
    (start !== null && start >= now ? upcoming : past).push(m);
  }

  if (sortKey === 'name') {
    const day = (m: SessionHistoryItem) => localMidnight(parseTime(m.startAt) ?? 0);
    upcoming.sort((a, b) => day(a) - day(b) || byTitle(a, b));
    past.sort(byTitle);
    return [
      ...upcoming.map((m) => ({ ...m, displaySection: 'upcoming' as const, displayGroupLabel: null })),
      ...past.map((m) => ({ ...m, displaySection: 'past' as const, displayGroupLabel: null })),
    ];
  }

  const sign = direction === 'desc' ? -1 : 1;
  const byTime = (a: SessionHistoryItem, b: SessionHistoryItem) => sign * ((parseTime(a.startAt) ?? 0) - (parseTime(b.startAt) ?? 0));
  upcoming.sort(byTime);
  past.sort(byTime);

  const upcomingLabel = (m: SessionHistoryItem): string => {
    const start = parseTime(m.startAt)!;
    const off = dayOffset(start, now);
    if (off === 0) return labels.today;
    if (off === 1) return labels.tomorrow;
    return formatGroupDate(start);
  };

  // The two most recent earlier days that have meetings get their own header.
  const earlierDays = [
    ...new Set(past.map((m) => parseTime(m.startAt)).filter((t): t is number => t !== null).map((t) => dayOffset(t, now)).filter((o) => o < 0)),
  ]
    .sort((a, b) => b - a)
    .slice(0, 2);
  const pastLabel = (m: SessionHistoryItem): string => {
    const start = parseTime(m.startAt);
    if (start === null) return labels.past;
    const off = dayOffset(start, now);
    if (!earlierDays.includes(off)) return labels.past;
    return off === -1 ? labels.yesterday : formatGroupDate(start);
  };

  return [
    ...upcoming.map((m) => ({ ...m, displaySection: 'upcoming' as const, displayGroupLabel: upcomingLabel(m) })),
    ...past.map((m) => ({ ...m, displaySection: 'past' as const, displayGroupLabel: pastLabel(m) })),
  ];
}

/** Finished meetings may be deleted; running ones and those without a start may not. */
export function isMeetingDeletable(m: SessionHistoryItem, now: number): boolean {
  if (isRunningStatus(m.botStatus)) return false;
  const start = parseTime(m.startAt);
  if (start === null) return false;
  const end = parseTime(m.endAt) ?? start + FOUR_HOURS_MS;
  return end < now;
}

export interface StatusFilterEntry {
  value: string;
  count: number;
  color: string | null;
}

/** "All", then each status present, known ones in table order, unknown ones after them. */
export function statusFilterEntries(sessions: readonly SessionHistoryItem[]): StatusFilterEntry[] {
  const counts = new Map<string, number>();
  for (const m of sessions) counts.set(m.botStatus, (counts.get(m.botStatus) ?? 0) + 1);
  const entries: StatusFilterEntry[] = [{ value: 'all', count: sessions.length, color: null }];
  for (const s of botStatusStyles) {
    const n = counts.get(s.status);
    if (n) entries.push({ value: s.status, count: n, color: s.color });
    counts.delete(s.status);
  }
  for (const [status, n] of counts) entries.push({ value: status, count: n, color: 'gray' });
  return entries;
}

/** A click on a sortable column header. */
export function nextSort(f: Pick<MeetingFilters, 'sortKey' | 'direction'>, column: string): Pick<MeetingFilters, 'sortKey' | 'direction'> {
  if (column === 'meeting') return f.sortKey === 'name' ? f : { sortKey: 'name', direction: 'desc' };
  if (column === 'date') {
    if (f.sortKey === 'name') return { sortKey: 'time', direction: 'desc' };
    return { sortKey: 'time', direction: f.direction === 'desc' ? 'asc' : 'desc' };
  }
  return f;
}

const AVATAR_COLORS = ['indigo', 'teal', 'orange', 'pink', 'blue', 'yellow', 'grape', 'cyan'] as const;

/** The title shown for a meeting, its avatar letter and colour. */
export function meetingAvatar(title: string | null, untitled: string): { title: string; letter: string; color: string } {
  const shown = (title ?? '').trim() || untitled;
  let h = 0;
  for (let i = 0; i < shown.length; i++) h = (Math.imul(h, 31) + shown.charCodeAt(i)) >>> 0;
  const letter = shown.replace(/[^A-Za-z0-9]/g, '').charAt(0).toUpperCase() || '•';
  return { title: shown, letter, color: AVATAR_COLORS[h % 8] };
}
