// Stepping through the live tips: null follows the latest tip, a number pins one.

export type TipChoice = number | null;

export interface TipPosition {
  index: number; // -1 when there are no tips
  position: number;
  total: number;
  isLatest: boolean;
  canGoPrev: boolean;
  canGoNext: boolean;
}

export function currentTipIndex(n: number, c: TipChoice): number {
  if (n === 0) return -1;
  if (c === null) return n - 1;
  return Math.min(n - 1, Math.max(0, c));
}

export function tipPosition(n: number, c: TipChoice): TipPosition {
  const index = currentTipIndex(n, c);
  return {
    index,
    position: index + 1,
    total: n,
    isLatest: n === 0 || index === n - 1,
    canGoPrev: index > 0,
    canGoNext: index >= 0 && index < n - 1,
  };
}

export function prevTip(n: number, c: TipChoice): TipChoice {
  if (n === 0) return null;
  return Math.max(0, currentTipIndex(n, c) - 1);
}

export function nextTip(n: number, c: TipChoice): TipChoice {
  if (n === 0 || c === null) return null;
  const target = Math.min(n - 1, currentTipIndex(n, c) + 1);
  return target === n - 1 ? null : target;
}

/** Pins the tip with that id; the last tip means following the latest again. */
export function focusTipIndex(ids: readonly string[], c: TipChoice, id: string): TipChoice {
  const i = ids.indexOf(id);
  if (i < 0) return c;
  return i === ids.length - 1 ? null : i;
}
