// The widget window's two forms: expanded (the page's body) and minimised (the pill),
// with the animations between them and the guard against a collapse nobody asked for.
import { useAnimationControls, useReducedMotion, type Transition } from 'framer-motion';
import { useCallback, useEffect, useRef, useState } from 'react';
import { currentWindow } from '../platform/window';
import {
  expectProgrammaticSize,
  isProgrammaticEcho,
  isUserResizing,
  MAX_STORED_SIZE,
  MIN_HEIGHT,
  MIN_WIDTH,
  readExpandedSize,
  setWidgetSize,
} from './sizeMemory';
import { useWidgetSizeMemory } from './useWidgetSizeMemory';

export const PILL_WIDTH = 180;
export const PILL_HEIGHT = 50;
export const HEADER_HEIGHT = 50;

export const panelShown = { opacity: 1, scale: 1 };
export const panelCollapsedTarget = () => ({ opacity: 0, scale: PILL_WIDTH / readExpandedSize().width });

const EXPANDING: Transition = {
  scale: { type: 'spring', stiffness: 420, damping: 34, mass: 0.9 },
  opacity: { duration: 0.22, ease: 'easeOut' },
};
const COLLAPSING: Transition = {
  scale: { duration: 0.16, ease: 'easeIn' },
  opacity: { duration: 0.16 * 0.8, ease: 'easeOut' },
};
const INSTANT: Transition = { duration: 0 };

/** Resolves at the next animation frame. */
export const nextFrame = () => new Promise<void>((resolve) => requestAnimationFrame(() => resolve()));

export async function applyPillForm(): Promise<void> {
  expectProgrammaticSize(PILL_WIDTH, PILL_HEIGHT);
  const pill = { width: PILL_WIDTH, height: PILL_HEIGHT };
  await currentWindow.setMinSize(pill);
  await currentWindow.setMaxSize(pill);
  await currentWindow.setSize(pill);
}

export async function applyExpandedForm(restoreExpanded: () => Promise<void>): Promise<void> {
  const s = readExpandedSize();
  expectProgrammaticSize(s.width, s.height);
  await currentWindow.setMaxSize(null);
  await restoreExpanded();
  await currentWindow.setMinSize({ width: MIN_WIDTH, height: MIN_HEIGHT });
}

/** Logical size of a resize event; null for sizes no window has. */
export function logicalSize(size: { width: number; height: number }, scale: number) {
  const s = scale > 0 && Number.isFinite(scale) ? scale : 1;
  const w = Math.round(size.width / s);
  const h = Math.round(size.height / s);
  if (!(w > 0 && h > 0 && w <= MAX_STORED_SIZE && h <= MAX_STORED_SIZE)) return null;
  return { w, h };
}

export function useWidgetWindow(onExpand: () => void) {
  const [bodyShown, setBodyShown] = useState(true);
  const [minimized, setMinimized] = useState(false);
  const seq = useRef(0);
  const isMinimizedRef = useRef(false);
  const isTransitioningRef = useRef(false);
  const lastUserSize = useRef<{ w: number; h: number } | null>(null);
  const onExpandRef = useRef(onExpand);
  onExpandRef.current = onExpand;
  const panelAnim = useAnimationControls();
  const reduceMotion = useReducedMotion() ?? false;
  const reduceRef = useRef(reduceMotion);
  reduceRef.current = reduceMotion;
  const { restoreExpanded } = useWidgetSizeMemory(isMinimizedRef, isTransitioningRef);

  useEffect(() => {
    void applyExpandedForm(restoreExpanded).catch(() => {});
  }, [restoreExpanded]);

  // Snap-back guard: a collapse to exactly the minimum that the user did not make is undone.
  useEffect(() => {
    let mounted = true;
    let scale = 1;
    const offs: (() => void)[] = [];
    const keep = (p: Promise<() => void>) =>
      p
        .then((off) => {
          if (mounted) offs.push(off);
          else off();
        })
        .catch(() => {});
    currentWindow
      .scaleFactor()
      .then((s) => {
        scale = s;
      })
      .catch(() => {});
    keep(
      currentWindow.onScaleChanged((change) => {
        scale = change.scaleFactor;
      }),
    );
    keep(
      currentWindow.onResized((size) => {
        if (isMinimizedRef.current || isTransitioningRef.current) return;
        const s = logicalSize(size, scale);
        if (!s || isProgrammaticEcho(s.w, s.h)) return;
        if (s.w === MIN_WIDTH && s.h === MIN_HEIGHT && !isUserResizing()) {
          const last = lastUserSize.current;
          if (last && (last.w !== MIN_WIDTH || last.h !== MIN_HEIGHT)) void setWidgetSize(last.w, last.h).catch(() => {});
          return;
        }
        lastUserSize.current = s;
      }),
    );
    return () => {
      mounted = false;
      for (const off of offs) off();
    };
  }, []);

  const minimize = useCallback(async () => {
    const n = ++seq.current;
    isMinimizedRef.current = true;
    isTransitioningRef.current = true;
    try {
      await panelAnim.start(panelCollapsedTarget(), reduceRef.current ? INSTANT : COLLAPSING);
      if (n !== seq.current) return;
      setBodyShown(false);
      setMinimized(true);
      await applyPillForm();
      if (n === seq.current) isTransitioningRef.current = false;
    } catch {
      // A failed window operation ends the transition where it is.
    }
  }, [panelAnim]);

  const expand = useCallback(async () => {
    const n = ++seq.current;
    isMinimizedRef.current = false;
    isTransitioningRef.current = true;
    onExpandRef.current();
    try {
      await applyExpandedForm(restoreExpanded);
      if (n !== seq.current) return;
      setMinimized(false);
      panelAnim.set(panelCollapsedTarget());
      setBodyShown(true);
      await nextFrame();
      if (n !== seq.current) return;
      isTransitioningRef.current = false;
      void panelAnim.start(panelShown, reduceRef.current ? INSTANT : EXPANDING);
      // Refused to the widget by the grant table on this shell; the window manager focuses on click.
      void currentWindow.setFocus().catch(() => {});
    } catch {
      // As above.
    }
  }, [panelAnim, restoreExpanded]);

  return {
    minimized,
    bodyShown,
    minimize,
    expand,
    panelAnim,
    panelCollapsed: panelCollapsedTarget(),
    reduceMotion,
    isMinimizedRef,
    isTransitioningRef,
  };
}
