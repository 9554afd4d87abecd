import { describe, expect, it } from 'vitest';
import {
  arrangeMeetings,
  filterMeetings,
  formatMeetingDate,
  formatMeetingTime,
  initialFilters,
  isMeetingDeletable,
  meetingAvatar,
  nextSort,
  statusFilterEntries,
} from './rows';
import { statusRowClassName } from './botStatus';
import type { SessionHistoryItem } from './types';

const HOUR = 3_600_000;
// A fixed local "now": Wednesday 15 Jan 2025, 14:00.
const now = new Date(2025, 0, 15, 14, 0).getTime();
const labels = { today: 'Today', tomorrow: 'Tomorrow', yesterday: 'Yesterday', past: 'Past' };

let n = 0;
function meeting(p: Partial<SessionHistoryItem> & { at?: number | null }): SessionHistoryItem {
  const { at, ...rest } = p;
  n++;
  return {
    botId: `b${n}`,
    calendarEventId: `c${n}`,
    title: `Meeting ${n}`,
    startAt: at === undefined || at === null ? null : new Date(at).toISOString(),
    endAt: null,
    botStatus: 'ended',
    cancelledReason: null,
    hasRecording: false,
    meetingPlatform: null,
    canView: true,
    ...rest,
  };
}
const local = (d: number, h: number) => new Date(2025, 0, d, h, 0).getTime();

describe('group labels, time sort', () => {
  it('labels past meetings by the two most recent earlier days', () => {
    const rows = arrangeMeetings(
      [
        meeting({ title: 'ten days ago', at: local(5, 10) }),
        meeting({ title: 'earlier today', at: local(15, 9) }),
        meeting({ title: 'three days ago', at: local(12, 10) }),
        meeting({ title: 'yesterday', at: local(14, 10) }),
        meeting({ title: 'no start', at: null }),
      ],
      'time',
      'desc',
      now,
      labels,
    );
    expect(rows.map((r) => [r.title, r.displaySection, r.displayGroupLabel])).toEqual([
      ['earlier today', 'past', 'Past'],
      ['yesterday', 'past', 'Yesterday'],
      ['three days ago', 'past', 'Sun, Jan 12'],
      ['ten days ago', 'past', 'Past'],
      ['no start', 'past', 'Past'],
    ]);
  });

  it('puts upcoming meetings first with Today, Tomorrow or their date', () => {
    const rows = arrangeMeetings(
      [
        meeting({ title: 'past', at: now - HOUR }),
        meeting({ title: 'later today', at: local(15, 16) }),
        meeting({ title: 'tomorrow', at: local(16, 9) }),
        meeting({ title: 'in five days', at: local(20, 9) }),
        meeting({ title: 'right now', at: now }),
      ],
      'time',
      'asc',
      now,
      labels,
    );
    expect(rows.map((r) => [r.title, r.displaySection, r.displayGroupLabel])).toEqual([
      ['right now', 'upcoming', 'Today'],
      ['later today', 'upcoming', 'Today'],
      ['tomorrow', 'upcoming', 'Tomorrow'],
      ['in five days', 'upcoming', 'Mon, Jan 20'],
      ['past', 'past', 'Past'],
    ]);
  });

  it('sorts by name without headers: upcoming by day then title, past by title', () => {
    const rows = arrangeMeetings(
      [
        meeting({ title: 'zeta', at: local(16, 9) }),
        meeting({ title: ' Beta', at: local(17, 9) }),
        meeting({ title: 'alpha', at: local(17, 8) }),
        meeting({ title: 'Omega', at: local(10, 9) }),
        meeting({ title: null, at: local(9, 9) }),
        meeting({ title: 'delta', startAt: 'not a date' }),
      ],
      'name',
      'desc',
      now,
      labels,
    );
    expect(rows.map((r) => r.title)).toEqual(['zeta', 'alpha', ' Beta', null, 'delta', 'Omega']);
    expect(rows.every((r) => r.displayGroupLabel === null)).toBe(true);
    expect(rows.map((r) => r.displaySection)).toEqual(['upcoming', 'upcoming', 'upcoming', 'past', 'past', 'past']);
  });
});

describe('filters', () => {
  const list = [
    meeting({ title: 'Acme sync', botStatus: 'scheduled', at: now + 2 * HOUR }),
    meeting({ title: 'Weekly', botStatus: 'ended', at: now - 3 * 24 * HOUR }),
    meeting({ title: 'old ACME review', botStatus: 'ended', at: now - 20 * 24 * HOUR }),
    meeting({ title: null, botStatus: 'failed', at: null }),
  ];
  it.each([
    [{}, ['Acme sync', 'Weekly', 'old ACME review', null]],
    [{ status: 'ended' }, ['Weekly', 'old ACME review']],
    [{ date: '24h' }, ['Acme sync', null]],
    [{ date: '7d' }, ['Acme sync', 'Weekly', null]],
    [{ date: '30d' }, ['Acme sync', 'Weekly', 'old ACME review', null]],
    [{ search: '  acme ' }, ['Acme sync', 'old ACME review']],
    [{ search: 'x', status: 'failed' }, []],
  ] as const)('%o', (f, titles) => {
    expect(filterMeetings(list, { ...initialFilters, ...f }, now).map((m) => m.title)).toEqual(titles);
  });

  it('lists the statuses present in table order, unknown ones last', () => {
    const entries = statusFilterEntries([
      ...list,
      meeting({ botStatus: 'recording' }),
      meeting({ botStatus: 'paused_by_host' }),
      meeting({ botStatus: 'ended' }),
    ]);
    expect(entries).toEqual([
      { value: 'all', count: 7, color: null },
      { value: 'failed', count: 1, color: 'red' },
      { value: 'recording', count: 1, color: 'teal' },
      { value: 'scheduled', count: 1, color: 'indigo' },
      { value: 'ended', count: 3, color: 'green' },
      { value: 'paused_by_host', count: 1, color: 'gray' },
    ]);
  });
});

describe('deletable rows', () => {
  it.each([
    ['started 3 h ago, no end', { at: now - 3 * HOUR }, false],
    ['started 5 h ago, no end', { at: now - 5 * HOUR }, true],
    ['ended a minute ago', { at: now - HOUR, endAt: new Date(now - 60_000).toISOString() }, true],
    ['end unparsable, start 5 h ago', { at: now - 5 * HOUR, endAt: 'soon' }, true],
    ['recording, long ago', { at: now - 50 * HOUR, botStatus: 'recording' }, false],
    ['joined, long ago', { at: now - 50 * HOUR, botStatus: 'joined' }, false],
    ['no start', { at: null }, false],
    ['upcoming', { at: now + HOUR, botStatus: 'scheduled' }, false],
    ['unknown status, long ago', { at: now - 50 * HOUR, botStatus: 'weird' }, true],
  ] as const)('%s', (_, p, expected) => {
    expect(isMeetingDeletable(meeting(p), now)).toBe(expected);
  });
});

describe('sorting by column', () => {
  it.each([
    [{ sortKey: 'time', direction: 'desc' }, 'meeting', { sortKey: 'name', direction: 'desc' }],
    [{ sortKey: 'name', direction: 'desc' }, 'meeting', { sortKey: 'name', direction: 'desc' }],
    [{ sortKey: 'name', direction: 'asc' }, 'date', { sortKey: 'time', direction: 'desc' }],
    [{ sortKey: 'time', direction: 'desc' }, 'date', { sortKey: 'time', direction: 'asc' }],
    [{ sortKey: 'time', direction: 'asc' }, 'date', { sortKey: 'time', direction: 'desc' }],
  ] as const)('%o + %s', (from, column, to) => {
    expect(nextSort(from, column)).toEqual(to);
  });
});

describe('meeting avatar and formats', () => {
  it.each([
    ['Acme sync', 'Acme sync', 'A'],
    ['  ...!!  ', '...!!', '•'],
    ['', 'Untitled Meeting', 'U'],
    [null, 'Untitled Meeting', 'U'],
    ['#42 review', '#42 review', '4'],
  ])('%j', (title, shown, letter) => {
    const a = meetingAvatar(title, 'Untitled Meeting');
    expect([a.title, a.letter]).toEqual([shown, letter]);
  });

  it('picks the colour by an unsigned hash of the shown title', () => {
    // "a" = 97 -> 97 % 8 = 1; "ab" = 97*31+98 = 3105 -> 1; "Zz" = 90*31+122 = 2912 -> 0
    expect(meetingAvatar('a', '').color).toBe('teal');
    expect(meetingAvatar('ab', '').color).toBe('teal');
    expect(meetingAvatar('Zz', '').color).toBe('indigo');
    // long titles wrap the hash as unsigned 32 bits, never negative
    const colors = ['indigo', 'teal', 'orange', 'pink', 'blue', 'yellow', 'grape', 'cyan'];
    expect(colors).toContain(meetingAvatar('x'.repeat(500), '').color);
  });

  it('formats dates and times in en-US', () => {
    const t = new Date(2025, 0, 5, 15, 5).getTime();
    expect(formatMeetingDate(t)).toBe('Jan 5, 2025');
    expect(formatMeetingTime(t)).toBe('3:05 PM');
  });

  it.each([
    ['failed', 'bg-red-50 dark:bg-red-950/20'],
    ['not_admitted', 'bg-orange-50 dark:bg-orange-950/20'],
    ['cancelled', 'opacity-60'],
    ['ended', ''],
    ['unknown', ''],
  ])('row class of %s', (status, cls) => {
    expect(statusRowClassName(status)).toBe(cls);
  });
});
