// The widget's two looks, glass and normal, each in a light and a dark variant.
import { useMantineColorScheme } from '@mantine/core';
import { useCallback, useState, type CSSProperties } from 'react';

export type WidgetMode = 'glass' | 'normal';
export const WIDGET_MODE_KEY = 'widget-mode';

type Surface = Pick<CSSProperties, 'background' | 'backdropFilter' | 'WebkitBackdropFilter' | 'border' | 'boxShadow'>;

export interface WidgetLook {
  container: Surface;
  pill: Surface;
  topbarButton: Surface & { color: string };
  topbarDivider: string;
  dividerColor: string;
  cardHover: string;
  userBubble: Surface;
  text: { primary: string; secondary: string; muted: string };
}

const GLASS_BLUR = 'blur(36px) saturate(180%) brightness(105%)';
const blur = (filter: string) => ({ backdropFilter: filter, WebkitBackdropFilter: filter });

const glassLight: WidgetLook = {
  container: {
    background: 'rgba(232, 237, 250, 0.74)',
    ...blur(GLASS_BLUR),
    border: '1px solid rgba(255,255,255,0.62)',
    boxShadow: ['inset 0 -1px 0 rgba(0,0,0,0.06)', '0 20px 60px rgba(0,0,0,0.16)', '0 4px 16px rgba(0,0,0,0.08)'].join(', '),
  },
  pill: {
    background: 'rgba(232, 237, 250, 0.74)',
    ...blur(GLASS_BLUR),
    border: '1px solid rgba(255,255,255,0.60)',
    boxShadow: 'none',
  },
  topbarButton: {
    background: 'rgba(0,0,0,0.08)',
    border: '1px solid rgba(0,0,0,0.11)',
    boxShadow: 'inset 0 1px 0 rgba(255,255,255,0.55)',
    color: 'rgba(30,30,60,0.80)',
  },
  topbarDivider: '1px solid rgba(0,0,0,0.07)',
  dividerColor: 'rgba(0,0,0,0.06)',
  cardHover: 'rgba(255,255,255,0.24)',
  userBubble: {
    background: 'rgba(255,255,255,0.28)',
    border: '1px solid rgba(255,255,255,0.42)',
    boxShadow: 'inset 0 1px 0 rgba(255,255,255,0.35)',
  },
  text: { primary: 'rgba(15,20,45,0.90)', secondary: 'rgba(15,20,45,0.55)', muted: 'rgba(15,20,45,0.38)' },
};

const glassDark: WidgetLook = {
  container: {
    background: 'rgba(12, 16, 32, 0.7)',
    ...blur(GLASS_BLUR),
    border: '1px solid rgba(255,255,255,0.10)',
    boxShadow: [
      'inset 0 1px 0 rgba(255,255,255,0.08)',
      'inset 0 -1px 0 rgba(0,0,0,0.25)',
      '0 24px 80px rgba(0,0,0,0.50)',
      '0 6px 20px rgba(0,0,0,0.30)',
    ].join(', '),
  },
  pill: {
    background: 'rgba(12, 16, 32, 0.7)',
    ...blur(GLASS_BLUR),
    border: '1px solid rgba(255,255,255,0.10)',
    boxShadow: 'inset 0 1px 0 rgba(255,255,255,0.08), inset 0 -1px 0 rgba(0,0,0,0.20)',
  },
  topbarButton: {
    background: 'rgba(255,255,255,0.09)',
    border: '1px solid rgba(255,255,255,0.13)',
    boxShadow: 'inset 0 1px 0 rgba(255,255,255,0.08)',
    color: 'rgba(255,255,255,0.80)',
  },
  topbarDivider: '1px solid rgba(255,255,255,0.07)',
  dividerColor: 'rgba(255,255,255,0.07)',
  cardHover: 'rgba(255,255,255,0.09)',
  userBubble: {
    background: 'rgba(255,255,255,0.10)',
    border: '1px solid rgba(255,255,255,0.16)',
    boxShadow: 'inset 0 1px 0 rgba(255,255,255,0.08)',
  },
  text: { primary: 'rgba(255,255,255,0.90)', secondary: 'rgba(255,255,255,0.55)', muted: 'rgba(255,255,255,0.35)' },
};

const normalLight: WidgetLook = {
  container: {
    background: '#ffffff',
    ...blur('none'),
    border: '1px solid #e5e7eb',
    boxShadow: '0 4px 20px rgba(0,0,0,0.10), 0 1px 4px rgba(0,0,0,0.05)',
  },
  pill: { background: '#FCFCFC', ...blur('none'), border: '1px solid #e5e7eb', boxShadow: '0 2px 8px rgba(0,0,0,0.08)' },
  topbarButton: { background: '#f3f4f6', border: '1px solid #e5e7eb', boxShadow: 'none', color: '#111827' },
  topbarDivider: '1px solid #e5e7eb',
  dividerColor: '#e5e7eb',
  cardHover: '#f9fafb',
  userBubble: { background: '#e5e7eb', border: 'none', boxShadow: 'none' },
  text: { primary: '#111827', secondary: '#374151', muted: '#6b7280' },
};

const normalDark: WidgetLook = {
  container: {
    background: '#071022',
    ...blur('none'),
    border: '1px solid #273249',
    boxShadow: '0 4px 20px rgba(0,0,0,0.40), 0 1px 4px rgba(0,0,0,0.20)',
  },
  pill: { background: '#071022', ...blur('none'), border: '1px solid #273249', boxShadow: '0 2px 8px rgba(0,0,0,0.30)' },
  topbarButton: { background: 'rgba(255,255,255,0.06)', border: '1px solid #273249', boxShadow: 'none', color: '#f2f3f5' },
  topbarDivider: '1px solid #273249',
  dividerColor: '#273249',
  cardHover: '#162238',
  userBubble: { background: '#273249', border: 'none', boxShadow: 'none' },
  text: { primary: '#f2f3f5', secondary: '#b8bcc3', muted: '#868d9b' },
};

export const widgetThemes: Record<WidgetMode, { light: WidgetLook; dark: WidgetLook }> = {
  glass: { light: glassLight, dark: glassDark },
  normal: { light: normalLight, dark: normalDark },
};

export function readWidgetMode(): WidgetMode {
  try {
    return window.localStorage.getItem(WIDGET_MODE_KEY) === 'normal' ? 'normal' : 'glass';
  } catch {
    return 'glass';
  }
}

/** What fills an opaque widget window (no compositing manager) behind the body, per scheme. */
const OPAQUE_BACKDROP = { light: '#e8edfa', dark: '#0c1020' };

export function useWidgetLook(): {
  glass: WidgetLook;
  mode: WidgetMode;
  setMode: (mode: WidgetMode) => void;
  backdrop: string;
} {
  const { colorScheme } = useMantineColorScheme();
  const [mode, setModeState] = useState<WidgetMode>(readWidgetMode);
  const setMode = useCallback((next: WidgetMode) => {
    try {
      window.localStorage.setItem(WIDGET_MODE_KEY, next);
    } catch {
      // Storage refused: the look changes for this page only.
    }
    setModeState(next);
  }, []);
  const variant = colorScheme === 'dark' ? 'dark' : 'light';
  return { glass: widgetThemes[mode][variant], mode, setMode, backdrop: OPAQUE_BACKDROP[variant] };
}
