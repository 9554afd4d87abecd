// The sidebar's collapsed preference (kept across restarts) and the narrow-window navbar.
import { useCallback, useEffect, useState } from 'react';
import { useLocation } from 'react-router';

export const SIDEBAR_COLLAPSED_KEY = 'vantiro-desktop-sidebar-collapsed';
export const SIDEBAR_WIDTH = 300;
export const SIDEBAR_COLLAPSED_WIDTH = 68;

function readCollapsed(): boolean {
  try {
    return window.localStorage.getItem(SIDEBAR_COLLAPSED_KEY) === 'true';
  } catch {
    return false;
  }
}

export function useSidebarCollapse(isNarrow: boolean) {
  const [isMobileNavbarOpen, setIsMobileNavbarOpen] = useState(false);
  const [collapsed, setCollapsed] = useState(readCollapsed);
  const { pathname } = useLocation();

  useEffect(() => {
    if (!isNarrow) setIsMobileNavbarOpen(false);
  }, [isNarrow]);
  useEffect(() => {
    setIsMobileNavbarOpen(false);
  }, [pathname]);

  const toggleCollapse = useCallback(() => {
    setIsMobileNavbarOpen(false);
    setCollapsed((c) => {
      const next = !c;
      try {
        window.localStorage.setItem(SIDEBAR_COLLAPSED_KEY, next ? 'true' : 'false');
      } catch {
        // not kept across restarts
      }
      return next;
    });
  }, []);

  const effectiveSidebarCollapsed = isMobileNavbarOpen ? false : collapsed;
  return {
    isMobileNavbarOpen,
    setIsMobileNavbarOpen,
    effectiveSidebarCollapsed,
    sidebarWidth: effectiveSidebarCollapsed ? SIDEBAR_COLLAPSED_WIDTH : SIDEBAR_WIDTH,
    toggleCollapse,
  };
}
