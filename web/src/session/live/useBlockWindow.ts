// Blocks of transcript lines far from the view give their lines up and keep only their measured
// height, so a long meeting holds a few hundred lines in the page instead of thousands. A block
// comes back, lines and all, before it scrolls into view.
import { useCallback, useEffect, useLayoutEffect, useRef, useState, type RefObject } from 'react';

/** How far beyond the view, above and below, blocks keep their lines. */
export const BLOCK_WINDOW_MARGIN = '150% 0px 150% 0px';

export interface BlockWindow {
  /** Height of each block whose lines are out of the page. */
  collapsed: ReadonlyMap<number, number>;
  /** Ref callback for the element of each block; it carries the block's index in `data-block`. */
  observe: (el: HTMLElement | null) => (() => void) | undefined;
  /** The element of a block, rendered or collapsed. */
  blockElement: (block: number) => HTMLElement | undefined;
  /** Brings a block's lines back at once (a jump to one of its lines). */
  expand: (block: number) => void;
}

const blockOf = (el: Element) => Number((el as HTMLElement).dataset.block);

/**
 * `blockCount` blocks, of which the last is still growing and always keeps its lines. Without
 * IntersectionObserver (or before it has reported) every block keeps its lines.
 */
export function useBlockWindow(containerRef: RefObject<HTMLElement | null>, blockCount: number, active: boolean): BlockWindow {
  const [collapsed, setCollapsed] = useState<ReadonlyMap<number, number>>(() => new Map());
  const elements = useRef(new Map<number, HTMLElement>());
  // Blocks the observer last reported beyond the margin; a block not yet reported stays.
  const far = useRef(new Set<number>());
  const io = useRef<IntersectionObserver | null>(null);
  const last = useRef(blockCount - 1);
  last.current = blockCount - 1;
  // The collapsed blocks as last rendered, with the heights their boxes were given.
  const shown = useRef(collapsed);

  const update = useCallback(() => {
    const away = (b: number) => far.current.has(b) && b < last.current;
    // Heights are read here, not in the state update: React may run that more than once.
    const leaving = new Map<number, number>();
    for (const [b, el] of elements.current) if (away(b) && !shown.current.has(b)) leaving.set(b, el.getBoundingClientRect().height);
    setCollapsed((prev) => {
      const next = new Map([...prev].filter(([b]) => away(b)));
      for (const [b, height] of leaving) if (!next.has(b)) next.set(b, height);
      return next.size === prev.size && [...next.keys()].every((b) => prev.has(b)) ? prev : next;
    });
  }, []);

  const observe = useCallback((el: HTMLElement | null) => {
    if (!el) return;
    const b = blockOf(el);
    elements.current.set(b, el);
    io.current?.observe(el);
    return () => {
      io.current?.unobserve(el);
      if (elements.current.get(b) === el) elements.current.delete(b);
      far.current.delete(b);
    };
  }, []);

  useEffect(() => {
    const root = containerRef.current;
    if (!active || !root || typeof IntersectionObserver === 'undefined') return;
    const farBlocks = far.current;
    const observer = new IntersectionObserver(
      (entries) => {
        for (const e of entries) {
          if (e.isIntersecting) farBlocks.delete(blockOf(e.target));
          else farBlocks.add(blockOf(e.target));
        }
        update();
      },
      { root, rootMargin: BLOCK_WINDOW_MARGIN },
    );
    io.current = observer;
    for (const el of elements.current.values()) observer.observe(el);
    return () => {
      observer.disconnect();
      io.current = null;
      farBlocks.clear();
      setCollapsed((prev) => (prev.size ? new Map() : prev));
    };
  }, [containerRef, active, update]);

  // A block that was the last one may collapse once a newer one exists.
  useEffect(() => {
    if (io.current) update();
  }, [blockCount, update]);

  // A block that comes back above the view may be taller or shorter than the box it left
  // (the width changed, a tip was added meanwhile): keep the lines in view where they were.
  useLayoutEffect(() => {
    const before = shown.current;
    shown.current = collapsed;
    const root = containerRef.current;
    if (!root || before === collapsed) return;
    const top = root.getBoundingClientRect().top;
    let shift = 0;
    for (const [b, height] of before) {
      if (collapsed.has(b)) continue;
      const rect = elements.current.get(b)?.getBoundingClientRect();
      if (rect && rect.top < top) shift += rect.height - height;
    }
    if (shift) root.scrollTop += shift;
  }, [collapsed, containerRef]);

  const blockElement = useCallback((b: number) => elements.current.get(b), []);
  // Until the observer reports it beyond the margin again.
  const expand = useCallback(
    (b: number) => {
      far.current.delete(b);
      update();
    },
    [update],
  );

  return { collapsed, observe, blockElement, expand };
}
