import { useLayoutEffect, useRef, useState, type CSSProperties, type ReactNode } from 'react';
import { borderImageStyle, minimumBox, paintShadow, parseBoxShadow, type PaintedShadowImage } from './paintedShadow';

export interface ShadowBoxProps {
  /** A theme shadow (xs … xl). */
  shadow: 'xs' | 'sm' | 'md' | 'lg' | 'xl';
  /** A theme radius (xs … xl): the corners of what the box holds. */
  radius: 'xs' | 'sm' | 'md' | 'lg' | 'xl';
  style?: CSSProperties;
  children: ReactNode;
}

/**
 * A box that casts a theme shadow around what it holds (a panel of the same corners that fills
 * it), drawn from a bitmap made once (see paintedShadow.ts): cheap to repaint under content
 * that scrolls beneath it. It casts the shadow as CSS does until the bitmap is ready, where no
 * canvas exists, and while the box is smaller than the bitmap's parts.
 */
export function ShadowBox({ shadow, radius, style, children }: ShadowBoxProps) {
  const ref = useRef<HTMLDivElement | null>(null);
  const [image, setImage] = useState<PaintedShadowImage | null>(null);
  const [fits, setFits] = useState(true);

  useLayoutEffect(() => {
    const el = ref.current;
    if (!el) return;
    // The theme's values as the engine resolves them, read off a probe that casts them.
    const probe = document.createElement('div');
    probe.style.cssText = `position:absolute;visibility:hidden;box-shadow:var(--mantine-shadow-${shadow});border-top-left-radius:var(--mantine-radius-${radius})`;
    el.append(probe);
    const computed = getComputedStyle(probe);
    const layers = parseBoxShadow(computed.boxShadow);
    const corner = parseFloat(computed.borderTopLeftRadius);
    probe.remove();
    if (!layers || !Number.isFinite(corner)) return;
    const painted = paintShadow(layers, corner, window.devicePixelRatio || 1);
    if (!painted) return;
    const min = minimumBox(painted.geometry);
    const measure = () => {
      const { width, height } = el.getBoundingClientRect();
      setFits(width >= min.width && height >= min.height);
    };
    measure();
    setImage(painted);
    if (typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(measure);
    observer.observe(el);
    return () => observer.disconnect();
  }, [shadow, radius]);

  const painted = image && fits;
  return (
    <div
      ref={ref}
      data-shadow-box={painted ? 'painted' : 'css'}
      style={{
        ...style,
        position: 'relative',
        zIndex: 0,
        borderRadius: `var(--mantine-radius-${radius})`,
        boxShadow: painted ? 'none' : `var(--mantine-shadow-${shadow})`,
      }}
    >
      {painted && <div aria-hidden data-painted-shadow="" style={{ position: 'absolute', inset: 0, zIndex: -1, pointerEvents: 'none', ...borderImageStyle(image) }} />}
      {children}
    </div>
  );
}
