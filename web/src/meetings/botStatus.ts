// What the meeting bot's status means for a row of the meetings table.

export interface BotStatusStyle {
  status: string;
  color: string;
  pulse: boolean;
  problem: boolean;
  muted: boolean;
}

/** In display order (the order of the status filter). Labels: history.status.<status>. */
export const botStatusStyles: readonly BotStatusStyle[] = [
  { status: 'not_admitted', color: 'orange', pulse: false, problem: true, muted: false },
  { status: 'failed', color: 'red', pulse: false, problem: true, muted: false },
  { status: 'recording', color: 'teal', pulse: true, problem: false, muted: false },
  { status: 'joined', color: 'blue', pulse: true, problem: false, muted: false },
  { status: 'waiting_room', color: 'yellow', pulse: false, problem: false, muted: false },
  { status: 'scheduled', color: 'indigo', pulse: false, problem: false, muted: false },
  { status: 'missed', color: 'gray', pulse: false, problem: false, muted: false },
  { status: 'ended', color: 'green', pulse: false, problem: false, muted: false },
  { status: 'cancelled', color: 'gray', pulse: false, problem: false, muted: true },
];

const byStatus = new Map(botStatusStyles.map((s) => [s.status, s]));

/** The style of a known status, or null for a status outside the table. */
export function botStatusStyle(status: string): BotStatusStyle | null {
  return byStatus.get(status) ?? null;
}

/** Statuses shown for an unknown value: a plain grey pill without flags. */
export const UNKNOWN_STATUS_COLOR = 'gray';

export function isRunningStatus(status: string | null | undefined): boolean {
  return status === 'joined' || status === 'recording';
}

export const endedBotStatuses: readonly string[] = ['ended', 'failed', 'cancelled'];

export function isEndedStatus(status: string | null | undefined): boolean {
  return !!status && endedBotStatuses.includes(status);
}

/** Row classes: tinted problem rows, faded muted rows. */
export function statusRowClassName(status: string): string {
  const s = botStatusStyle(status);
  if (!s) return '';
  if (s.muted) return 'opacity-60';
  if (!s.problem) return '';
  return s.color === 'red' ? 'bg-red-50 dark:bg-red-950/20' : 'bg-orange-50 dark:bg-orange-950/20';
}
