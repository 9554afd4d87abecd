// The widget window is transparent: the page paints only the widget's own rounded body.
// On a screen without a compositing manager the window is opaque: the page then fills it
// with `backdrop`, and the body loses its rounded corners (there is nothing to see past them).
import { useLayoutEffect } from 'react';

type Rules = [string, string][];

export function useTransparentPage(backdrop: string, transparent: boolean): void {
  useLayoutEffect(() => {
    const page: Rules = [['background', transparent ? 'transparent' : backdrop]];
    const root: Rules = [
      ['background', 'transparent'],
      ['box-shadow', 'none'],
      ['border-radius', transparent ? '18px' : '0'],
    ];
    const targets: [HTMLElement, Rules][] = [
      [document.documentElement, page],
      [document.body, page],
    ];
    const rootEl = document.getElementById('root');
    if (rootEl) targets.push([rootEl, root]);
    for (const [el, rules] of targets) for (const [p, v] of rules) el.style.setProperty(p, v, 'important');
    return () => {
      for (const [el, rules] of targets) for (const [p] of rules) el.style.removeProperty(p);
    };
  }, [backdrop, transparent]);
}
