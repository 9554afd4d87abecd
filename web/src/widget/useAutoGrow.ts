// The widget grows by itself while its list overflows: only upwards, in steps of at
// least 8 px, to 500 at most and never past the bottom of the monitor's work area.
import { useEffect, type RefObject } from 'react';
import { currentWindow } from '../platform/window';
import { isAutoHeight, isUserResizing, MAX_AUTO_HEIGHT, setAutoHeight, setWidgetSize } from './sizeMemory';

export const MIN_GROWTH_STEP = 8;

/** The height, limited to what fits between the window's top and the work area's bottom. */
export async function clampToWorkArea(scale: number, height: number): Promise<number> {
  const monitor = await currentWindow.currentMonitor();
  const area = monitor?.workArea;
  // A monitor that reports no usable work area does not limit the height.
  if (!area || !(area.size.height > 0)) return height;
  const outer = await currentWindow.outerPosition();
  const s = scale > 0 ? scale : 1;
  return Math.min(height, (area.position.y + area.size.height - outer.y) / s);
}

export async function growthStep(viewport: HTMLElement, alive: () => boolean = () => true): Promise<void> {
  const overflow = viewport.scrollHeight - viewport.clientHeight;
  if (overflow <= 0) return;
  const [scale, inner] = await Promise.all([currentWindow.scaleFactor(), currentWindow.innerSize()]);
  const s = scale > 0 ? scale : 1;
  const innerW = inner.width / s;
  const innerH = inner.height / s;
  const ratio = window.innerHeight > 0 ? innerH / window.innerHeight : 1;
  const target = Math.min(MAX_AUTO_HEIGHT, innerH + overflow * ratio);
  const h = Math.round(await clampToWorkArea(s, target));
  if (!alive() || h - innerH < MIN_GROWTH_STEP) return;
  setAutoHeight(h);
  await setWidgetSize(Math.round(innerW), h);
}

export function useAutoGrow({
  viewportRef,
  isMinimizedRef,
  isTransitioningRef,
}: {
  viewportRef: RefObject<HTMLElement | null>;
  isMinimizedRef: RefObject<boolean>;
  isTransitioningRef: RefObject<boolean>;
}) {
  useEffect(() => {
    const el = viewportRef.current;
    if (!el) return;
    let mounted = true;
    let frame: number | null = null;
    let running = false;
    let wanted = false;

    const step = async () => {
      if (!mounted || !isAutoHeight() || isMinimizedRef.current || isTransitioningRef.current || isUserResizing()) return;
      await growthStep(el, () => mounted);
    };
    const onFrame = () => {
      frame = null;
      if (running) {
        wanted = true;
        return;
      }
      running = true;
      step()
        .catch(() => {})
        .finally(() => {
          running = false;
          if (wanted && mounted) {
            wanted = false;
            request();
          }
        });
    };
    const request = () => {
      if (frame === null) frame = requestAnimationFrame(onFrame);
    };
    const observer = new ResizeObserver(request);
    observer.observe(el);
    if (el.firstElementChild) observer.observe(el.firstElementChild);
    return () => {
      mounted = false;
      observer.disconnect();
      if (frame !== null) cancelAnimationFrame(frame);
    };
  }, [viewportRef, isMinimizedRef, isTransitioningRef]);
}
