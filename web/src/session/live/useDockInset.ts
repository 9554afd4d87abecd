// The dock's height, observed on every resize; the transcript keeps its last line clear of it.
import { useCallback, useRef, useState } from 'react';

export const DOCK_INSET_EXTRA = 46;

export function useDockInset() {
  const [dockHeight, setDockHeight] = useState(0);
  const observer = useRef<ResizeObserver | null>(null);
  const ref = useCallback((el: HTMLElement | null) => {
    observer.current?.disconnect();
    observer.current = null;
    if (!el) return;
    const measure = () => setDockHeight(Math.round(el.getBoundingClientRect().height));
    measure();
    if (typeof ResizeObserver !== 'undefined') {
      observer.current = new ResizeObserver(measure);
      observer.current.observe(el);
    }
  }, []);
  return { ref, dockHeight, inset: dockHeight + DOCK_INSET_EXTRA };
}
