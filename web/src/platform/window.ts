// The window that holds this page: sizes, position, drags, flags and its own events.
// Sizes and positions read from the shell are physical pixels; setters take logical
// pixels unless told otherwise.
import { invoke, type UnlistenFn } from './bridge';
import { listen } from './events';

export interface PhysicalSize {
  width: number;
  height: number;
}
export interface PhysicalPosition {
  x: number;
  y: number;
}
export interface Monitor {
  name: string;
  position: PhysicalPosition;
  size: PhysicalSize;
  workArea: { position: PhysicalPosition; size: PhysicalSize };
  scaleFactor: number;
}
export interface ScaleChange {
  scaleFactor: number;
  size: PhysicalSize;
}
export type Unit = 'Logical' | 'Physical';
export type ResizeDirection =
  | 'East'
  | 'North'
  | 'NorthEast'
  | 'NorthWest'
  | 'South'
  | 'SouthEast'
  | 'SouthWest'
  | 'West';

/**
 * The shell's drag region: a primary-button press on an element carrying this attribute
 * (the element itself, not its children) starts a native move drag of the window.
 */
export const DRAG_REGION_ATTRIBUTE = 'data-vtr-drag-region';

/** The shell's events to this window's page. */
export const RESIZED_EVENT = 'window://resized';
export const SCALE_CHANGE_EVENT = 'window://scale-change';

const call = <T = null>(command: string, args: Record<string, unknown> = {}) =>
  invoke<T>(`plugin:window|${command}`, args);

export const currentWindow = {
  innerSize: () => call<PhysicalSize>('inner_size'),
  outerSize: () => call<PhysicalSize>('outer_size'),
  innerPosition: () => call<PhysicalPosition>('inner_position'),
  outerPosition: () => call<PhysicalPosition>('outer_position'),
  scaleFactor: () => call<number>('scale_factor'),
  currentMonitor: () => call<Monitor | null>('current_monitor'),
  isVisible: () => call<boolean>('is_visible'),
  isFocused: () => call<boolean>('is_focused'),
  title: () => call<string>('title'),

  setSize: (size: PhysicalSize, unit: Unit = 'Logical') => call('set_size', { value: { [unit]: size } }),
  /** null removes the minimum. */
  setMinSize: (size: PhysicalSize | null, unit: Unit = 'Logical') =>
    call('set_min_size', { value: size ? { [unit]: size } : null }),
  /** null removes the maximum. */
  setMaxSize: (size: PhysicalSize | null, unit: Unit = 'Logical') =>
    call('set_max_size', { value: size ? { [unit]: size } : null }),
  setPosition: (position: PhysicalPosition, unit: Unit = 'Logical') =>
    call('set_position', { value: { [unit]: position } }),
  setAlwaysOnTop: (onTop: boolean) => call('set_always_on_top', { value: onTop }),
  setResizable: (resizable: boolean) => call('set_resizable', { value: resizable }),
  setContentProtected: (protect: boolean) => call('set_content_protected', { value: protect }),

  /** A native move drag from the pointer press that is under way. */
  startDragging: () => call('start_dragging'),
  startResizeDragging: (direction: ResizeDirection) => call('start_resize_dragging', { value: direction }),

  show: () => call('show'),
  hide: () => call('hide'),
  close: () => call('close'),
  unminimize: () => call('unminimize'),
  setFocus: () => call('set_focus'),

  /** After each size change: the new inner size, physical. */
  onResized: (handler: (size: PhysicalSize) => void): Promise<UnlistenFn> =>
    listen<PhysicalSize>(RESIZED_EVENT, (e) => handler(e.payload)),
  onScaleChanged: (handler: (change: ScaleChange) => void): Promise<UnlistenFn> =>
    listen<ScaleChange>(SCALE_CHANGE_EVENT, (e) => handler(e.payload)),
};

let firstScreenReported = false;

/**
 * Tells the shell that this page's first screen is complete: a window held back until then
 * appears now, whole and at its size. Once per page load; a failure is ignored (the shell then
 * shows the window by itself).
 */
export function reportFirstScreen(): void {
  if (firstScreenReported) return;
  firstScreenReported = true;
  invoke('shell:first_screen').catch(() => undefined);
}

/** Test hook: a fresh page load. */
export function resetFirstScreenReportForTests(): void {
  firstScreenReported = false;
}
