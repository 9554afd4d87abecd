// Time texts of the live session page.

const two = (n: number): string => String(n).padStart(2, '0');

/** Counts and row numbers: at least two digits (3 -> "03", 120 -> "120"). */
export const twoDigits = (n: number): string => two(n);

/**
 * The top bar's elapsed time: "--:--" without a usable start, "mm:ss" under an hour,
 * "hh:mm:ss" from an hour up.
 */
export function formatElapsed(startedAt: string | null | undefined, endMs: number): string {
  if (!startedAt) return '--:--';
  const start = Date.parse(startedAt);
  if (Number.isNaN(start)) return '--:--';
  const elapsed = Math.max(0, endMs - start);
  if (!Number.isFinite(elapsed)) return '00:00';
  const total = Math.floor(elapsed / 1000);
  const h = Math.floor(total / 3600);
  const m = Math.floor((total % 3600) / 60);
  const s = total % 60;
  return h > 0 ? `${two(h)}:${two(m)}:${two(s)}` : `${two(m)}:${two(s)}`;
}

/** A transcript line's time from the call's start: minutes are not wrapped into hours (75:03). */
export function formatLineTime(startMs: number | null | undefined): string {
  if (typeof startMs !== 'number' || !Number.isFinite(startMs) || startMs < 0) return '';
  const total = Math.floor(startMs / 1000);
  return `${two(Math.floor(total / 60))}:${two(total % 60)}`;
}

/** A tip's local clock time, "HH:MM"; empty when unparsable. */
export function formatTipTime(createdAt: string | null | undefined): string {
  if (!createdAt) return '';
  const t = Date.parse(createdAt);
  if (Number.isNaN(t)) return '';
  const d = new Date(t);
  return `${two(d.getHours())}:${two(d.getMinutes())}`;
}
