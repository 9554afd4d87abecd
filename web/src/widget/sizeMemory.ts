// The widget's remembered size and the page-wide size state shared by its window mechanics.
// Both windows read the record (they share local storage); each page has its own state.
import { currentWindow } from '../platform/window';

export const WIDGET_SIZE_KEY = 'widget-expanded-size';

export const DEFAULT_WIDTH = 460;
/** Initial automatic height, and the lowest expanded height. */
export const MIN_HEIGHT = 240;
export const MIN_WIDTH = 350;
/** The highest height the automatic growth sets. */
export const MAX_AUTO_HEIGHT = 500;
/** A user height change of more than this makes the height manual. */
export const MANUAL_HEIGHT_THRESHOLD = 4;
export const STORE_QUIET_MS = 400;
export const ECHO_WINDOW_MS = 1_500;
export const ECHO_TOLERANCE = 1;
export const GESTURE_MS = 4_000;
export const GESTURE_RELEASE_MS = 600;
export const OPENING_TIMEOUT_MS = 10_000;

export interface WidgetSize {
  w: number;
  h: number;
  manualH: boolean;
}

interface StoredSize {
  w: number | null;
  h: number | null;
  /** The record's height is manual: its `h` is a number (usable or not) and `manualH` is not false. */
  manualHeight: boolean;
}

/** Stored sizes beyond this are not a size anyone gave the widget: the record's value counts as absent. */
export const MAX_STORED_SIZE = 4096;

const isSize = (v: unknown): v is number =>
  typeof v === 'number' && Number.isFinite(v) && v > 0 && v <= MAX_STORED_SIZE;

/** The stored record, or null when there is none or it cannot be read. Unusable sizes count as absent. */
export function readStoredSize(): StoredSize | null {
  let text: string | null;
  try {
    text = window.localStorage.getItem(WIDGET_SIZE_KEY);
  } catch {
    return null;
  }
  if (text === null) return null;
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return null;
  }
  if (typeof value !== 'object' || value === null || Array.isArray(value)) return null;
  const record = value as Record<string, unknown>;
  return {
    w: isSize(record.w) ? record.w : null,
    h: isSize(record.h) ? record.h : null,
    manualHeight: typeof record.h === 'number' && record.manualH !== false,
  };
}

export function writeStoredSize(size: WidgetSize): void {
  try {
    window.localStorage.setItem(WIDGET_SIZE_KEY, JSON.stringify(size));
  } catch {
    // Storage refused: the previous record stays.
  }
}


// ---------------------------------------------------------------- page-wide state

const now = () => performance.now();

const state = {
  autoHeight: MIN_HEIGHT,
  manual: null as boolean | null,
  expected: null as { w: number; h: number; deadline: number } | null,
  gestureDeadline: 0,
};

/** Test hook: a fresh page. */
export function resetSizeStateForTests(): void {
  state.autoHeight = MIN_HEIGHT;
  state.manual = null;
  state.expected = null;
  state.gestureDeadline = 0;
}

export function isAutoHeight(): boolean {
  // Read once, the first time it is needed; later records written by the other window are not seen.
  if (state.manual === null) state.manual = readStoredSize()?.manualHeight ?? false;
  return !state.manual;
}

export function markManualHeight(): void {
  state.manual = true;
}

export const autoHeight = () => state.autoHeight;
export function setAutoHeight(h: number): void {
  state.autoHeight = h;
}

/** The size to open or expand with. */
export function readExpandedSize(): { width: number; height: number } {
  const record = readStoredSize();
  const width = record?.w != null ? Math.max(MIN_WIDTH, record.w) : DEFAULT_WIDTH;
  const height = isAutoHeight() ? state.autoHeight : Math.max(MIN_HEIGHT, record?.h ?? state.autoHeight);
  return { width, height };
}

export function expectProgrammaticSize(w: number, h: number): void {
  state.expected = { w, h, deadline: now() + ECHO_WINDOW_MS };
}

/** Sets the window's size and marks it as the page's own change. */
export async function setWidgetSize(w: number, h: number): Promise<void> {
  expectProgrammaticSize(w, h);
  await currentWindow.setSize({ width: w, height: h });
}

/** True when a size reported now is the echo of a size the page set itself. */
export function isProgrammaticEcho(w: number, h: number): boolean {
  const e = state.expected;
  if (!e) return false;
  if (now() > e.deadline) {
    state.expected = null;
    return false;
  }
  return Math.abs(e.w - w) <= ECHO_TOLERANCE && Math.abs(e.h - h) <= ECHO_TOLERANCE;
}

export function beginUserResize(): void {
  state.gestureDeadline = now() + GESTURE_MS;
}
export function endUserResize(): void {
  state.gestureDeadline = now() + GESTURE_RELEASE_MS;
}
export const isUserResizing = () => now() < state.gestureDeadline;
