// Resizing from the edges and corners (the shell's native resize drag, or by script),
// and dragging the pill.
import { useCallback, type CSSProperties, type MouseEvent as ReactMouseEvent } from 'react';
import { currentWindow, type ResizeDirection } from '../platform/window';
import { beginUserResize, endUserResize, MIN_HEIGHT, MIN_WIDTH } from './sizeMemory';

export type HandleDirection = Extract<ResizeDirection, 'North' | 'South' | 'West' | 'East' | 'NorthEast' | 'SouthEast'>;

export const FORCE_JS_RESIZE_KEY = 'widgetForceJsResize';
export const PILL_DRAG_THRESHOLD = 4;

const base: CSSProperties = { position: 'absolute', zIndex: 9999, background: 'rgba(0, 0, 0, 0.01)' };

export const resizeHandles: { direction: HandleDirection; style: CSSProperties }[] = [
  { direction: 'North', style: { ...base, top: 0, left: 8, right: 8, height: 6, cursor: 'n-resize' } },
  { direction: 'South', style: { ...base, bottom: 0, left: 8, right: 8, height: 6, cursor: 's-resize' } },
  { direction: 'West', style: { ...base, left: 0, top: 8, bottom: 8, width: 6, cursor: 'w-resize' } },
  { direction: 'East', style: { ...base, right: 0, top: 8, bottom: 8, width: 6, cursor: 'e-resize' } },
  { direction: 'NorthEast', style: { ...base, top: 0, right: 0, width: 14, height: 14, cursor: 'ne-resize' } },
  { direction: 'SouthEast', style: { ...base, bottom: 0, right: 0, width: 24, height: 24, cursor: 'se-resize' } },
];

function forceScriptedResize(): boolean {
  try {
    return window.localStorage.getItem(FORCE_JS_RESIZE_KEY) === '1';
  } catch {
    return false;
  }
}

export interface ResizeStart {
  width: number;
  height: number;
  x: number;
  y: number;
  ratio: number;
}

/** The window's rectangle for a pointer that moved by (dx, dy) screen pixels since the start. */
export function resizedRect(direction: string, start: ResizeStart, dxScreen: number, dyScreen: number) {
  const dx = dxScreen * start.ratio;
  const dy = dyScreen * start.ratio;
  let width = start.width;
  let height = start.height;
  if (direction.includes('East')) width = start.width + dx;
  else if (direction.includes('West')) width = start.width - dx;
  if (direction.includes('South')) height = start.height + dy;
  else if (direction.includes('North')) height = start.height - dy;
  width = Math.max(MIN_WIDTH, Math.round(width));
  height = Math.max(MIN_HEIGHT, Math.round(height));
  const x = direction.includes('West') ? start.x + (start.width - width) : start.x;
  const y = direction.includes('North') ? start.y + (start.height - height) : start.y;
  return { width, height, x, y };
}

/** Resizes the window by script, once per frame, until the mouse button is released. */
export async function scriptedResize(direction: string, startPoint: { x: number; y: number }): Promise<void> {
  const [scale, inner, outer] = await Promise.all([
    currentWindow.scaleFactor(),
    currentWindow.innerSize(),
    currentWindow.outerPosition(),
  ]);
  const s = scale > 0 ? scale : 1;
  const height = inner.height / s;
  const start: ResizeStart = {
    width: inner.width / s,
    height,
    x: outer.x / s,
    y: outer.y / s,
    ratio: window.innerHeight > 0 ? height / window.innerHeight : 1,
  };
  let target: ReturnType<typeof resizedRect> | null = null;
  let frame: number | null = null;
  const onFrame = () => {
    frame = null;
    if (!target) return;
    const t = target;
    beginUserResize();
    const moved = t.x !== start.x || t.y !== start.y;
    (moved ? currentWindow.setPosition({ x: t.x, y: t.y }) : Promise.resolve(null))
      .then(() => currentWindow.setSize({ width: t.width, height: t.height }))
      .catch(() => {});
  };
  const onMove = (e: MouseEvent) => {
    // The button went up before the fallback started listening (a quick click): no resize
    // follows the free pointer.
    if ((e.buttons & 1) === 0) {
      onUp();
      return;
    }
    target = resizedRect(direction, start, e.screenX - startPoint.x, e.screenY - startPoint.y);
    if (frame === null) frame = requestAnimationFrame(onFrame);
  };
  const onUp = () => {
    document.removeEventListener('mousemove', onMove);
    document.removeEventListener('mouseup', onUp);
    if (frame !== null) cancelAnimationFrame(frame);
    frame = null;
    endUserResize();
  };
  document.addEventListener('mousemove', onMove);
  document.addEventListener('mouseup', onUp);
}

export function useResizeHandles() {
  return useCallback((direction: HandleDirection, e: ReactMouseEvent) => {
    if (e.button !== 0) return;
    e.preventDefault();
    const point = { x: e.screenX, y: e.screenY };
    beginUserResize();
    document.addEventListener('mouseup', () => endUserResize(), { once: true });
    const scripted = () => void scriptedResize(direction, point).catch(() => {});
    if (forceScriptedResize()) {
      scripted();
      return;
    }
    currentWindow.startResizeDragging(direction).catch(scripted);
  }, []);
}

export function usePillDrag() {
  const onPillMouseDown = useCallback((e: ReactMouseEvent) => {
    if (e.button !== 0) return;
    const from = { x: e.screenX, y: e.screenY };
    const stop = () => {
      document.removeEventListener('mousemove', onMove);
      document.removeEventListener('mouseup', stop);
    };
    const onMove = (m: MouseEvent) => {
      if (Math.abs(m.screenX - from.x) > PILL_DRAG_THRESHOLD || Math.abs(m.screenY - from.y) > PILL_DRAG_THRESHOLD) {
        stop();
        void currentWindow.startDragging().catch(() => {});
      }
    };
    document.addEventListener('mousemove', onMove);
    document.addEventListener('mouseup', stop);
  }, []);
  return { onPillMouseDown };
}
