import { useEffect, useRef } from 'react';

export const STICK_TO_BOTTOM_PX = 48;

/**
 * Keeps a scrolling viewport at its end while the user is there: whenever the content
 * changes size and the view was within 48 px of the end, it jumps to the end.
 */
export function useStickToBottom<V extends HTMLElement, C extends HTMLElement>() {
  const viewportRef = useRef<V>(null);
  const contentRef = useRef<C>(null);
  const atBottom = useRef(true);

  useEffect(() => {
    const viewport = viewportRef.current;
    const content = contentRef.current;
    if (!viewport || !content) return;
    const onScroll = () => {
      atBottom.current = viewport.scrollHeight - viewport.scrollTop - viewport.clientHeight <= STICK_TO_BOTTOM_PX;
    };
    viewport.addEventListener('scroll', onScroll, { passive: true });
    const observer = new ResizeObserver(() => {
      if (atBottom.current) viewport.scrollTop = viewport.scrollHeight;
    });
    observer.observe(content);
    return () => {
      viewport.removeEventListener('scroll', onScroll);
      observer.disconnect();
    };
  }, []);

  return { viewportRef, contentRef };
}
