// The frame of every signed-in screen of the main window.
import { AppShell, Burger, Group } from '@mantine/core';
import { useMediaQuery } from '@mantine/hooks';
import { Outlet, useNavigate } from 'react-router';
import { authStore } from '../../auth/authStore';
import { useAuth } from '../../auth/AuthContext';
import { sessionStore } from '../../auth/sessionStore';
import { useBootstrap } from './useBootstrap';
import { useAnalysisReadyWatcher } from '../../live';
import { useActiveSession } from '../../meetings/queries';
import { useScreenCaptureProtection } from '../preferences/hooks';
import { useDeepLinkNavigation } from '../deepLinks';
import { UpdateBanner, useUpdateScheduler } from '../../updater';
import { AppSidebar } from './AppSidebar';
import { useNavigateToLive } from './useNavigateToLive';
import { useSidebarCollapse } from './useSidebarCollapse';

export function ShellLayout() {
  useBootstrap();
  const orgId = authStore((s) => s.orgId);
  const setOrgId = authStore((s) => s.setOrgId);
  const workspaces = authStore((s) => s.workspaces);
  const { accessToken } = useAuth();
  const navigate = useNavigate();

  useNavigateToLive(navigate);
  useDeepLinkNavigation(navigate);
  const { data } = useActiveSession(accessToken, orgId ?? '', !!accessToken && !!orgId);
  const activeId = data?.active?.calendarEventId ?? null;
  useAnalysisReadyWatcher(activeId, accessToken, orgId);
  useUpdateScheduler(!!activeId);
  useScreenCaptureProtection();

  const isNarrow = useMediaQuery('(max-width: 767px)') ?? false;
  const sidebar = useSidebarCollapse(isNarrow);

  const onWorkspaceChange = (id: string) => {
    setOrgId(id);
    sessionStore.update({ orgId: id }).catch((e) => console.error('[shell] could not store the workspace:', e));
    navigate('/sessions', { replace: true });
  };

  return (
    <AppShell
      layout="alt"
      navbar={{ width: sidebar.sidebarWidth, breakpoint: 'sm', collapsed: { mobile: !sidebar.isMobileNavbarOpen } }}
      header={{ height: { base: 60, sm: 0 } }}
      footer={{ height: 0 }}
      padding={0}
    >
      <AppShell.Header hiddenFrom="sm" style={{ backdropFilter: 'blur(8px)', background: 'color-mix(in srgb, var(--mantine-color-body) 80%, transparent)' }}>
        {isNarrow && (
          <Group h="100%" px="md">
            <Burger
              size="sm"
              opened={sidebar.isMobileNavbarOpen}
              onClick={() => sidebar.setIsMobileNavbarOpen((o) => !o)}
              aria-label="Toggle sidebar"
            />
          </Group>
        )}
      </AppShell.Header>
      <AppShell.Navbar
        px="md"
        pt="md"
        pb="xs"
        style={{ transition: 'width 200ms ease-out, min-width 200ms ease-out', overflow: 'hidden' }}
      >
        <AppSidebar
          collapsed={sidebar.effectiveSidebarCollapsed}
          onToggleCollapse={isNarrow ? undefined : sidebar.toggleCollapse}
          onMobileClose={isNarrow ? () => sidebar.setIsMobileNavbarOpen(false) : undefined}
          workspaces={workspaces.map((w) => ({ id: w.organizationId, name: w.name }))}
          currentWorkspaceId={orgId}
          onWorkspaceChange={onWorkspaceChange}
        />
      </AppShell.Navbar>
      <AppShell.Main style={{ height: '100dvh', overflowX: 'hidden', display: 'flex', flexDirection: 'column' }}>
        <UpdateBanner />
        <div style={{ flex: 1, minHeight: 0 }}>
          <Outlet />
        </div>
      </AppShell.Main>
    </AppShell>
  );
}
