// In the widget window: remember the size the user gives the window.
import { useCallback, useEffect, type RefObject } from 'react';
import { currentWindow } from '../platform/window';
import {
  autoHeight,
  isAutoHeight,
  isProgrammaticEcho,
  MANUAL_HEIGHT_THRESHOLD,
  markManualHeight,
  readExpandedSize,
  setAutoHeight,
  setWidgetSize,
  STORE_QUIET_MS,
  writeStoredSize,
} from './sizeMemory';

/** Stores the window's logical size after the user resized it; the page's own changes are not stored. */
export async function storeUserSize(): Promise<void> {
  const [scale, inner] = await Promise.all([currentWindow.scaleFactor(), currentWindow.innerSize()]);
  const s = scale > 0 ? scale : 1;
  const w = Math.round(inner.width / s);
  const h = Math.round(inner.height / s);
  if (w <= 0 || h <= 0 || isProgrammaticEcho(w, h)) return;
  if (isAutoHeight()) {
    if (Math.abs(h - autoHeight()) <= MANUAL_HEIGHT_THRESHOLD) {
      writeStoredSize({ w, h, manualH: false });
      return;
    }
    markManualHeight();
    setAutoHeight(h);
  }
  writeStoredSize({ w, h, manualH: true });
}

export function useWidgetSizeMemory(isMinimizedRef: RefObject<boolean>, isTransitioningRef: RefObject<boolean>) {
  useEffect(() => {
    let timer: ReturnType<typeof setTimeout> | null = null;
    let mounted = true;
    let unlisten: (() => void) | null = null;
    const fire = () => {
      timer = null;
      if (isMinimizedRef.current || isTransitioningRef.current) return;
      storeUserSize().catch(() => {});
    };
    currentWindow
      .onResized(() => {
        if (timer !== null) clearTimeout(timer);
        timer = setTimeout(fire, STORE_QUIET_MS);
      })
      .then((off) => {
        if (mounted) unlisten = off;
        else off();
      })
      .catch(() => {});
    return () => {
      mounted = false;
      unlisten?.();
      if (timer !== null) clearTimeout(timer);
    };
  }, [isMinimizedRef, isTransitioningRef]);

  const restoreExpanded = useCallback(async () => {
    const { width, height } = readExpandedSize();
    await setWidgetSize(width, height);
  }, []);
  return { restoreExpanded };
}
