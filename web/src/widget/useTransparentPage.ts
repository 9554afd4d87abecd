// The widget window is transparent: the page paints only the widget's own rounded body.
import { useLayoutEffect } from 'react';

const RULES: [string, string][] = [['background', 'transparent']];
const ROOT_RULES: [string, string][] = [
  ['background', 'transparent'],
  ['box-shadow', 'none'],
  ['border-radius', '18px'],
];

export function useTransparentPage(): void {
  useLayoutEffect(() => {
    const targets: [HTMLElement, [string, string][]][] = [
      [document.documentElement, RULES],
      [document.body, RULES],
    ];
    const root = document.getElementById('root');
    if (root) targets.push([root, ROOT_RULES]);
    for (const [el, rules] of targets) for (const [p, v] of rules) el.style.setProperty(p, v, 'important');
    return () => {
      for (const [el, rules] of targets) for (const [p] of rules) el.style.removeProperty(p);
    };
  }, []);
}
