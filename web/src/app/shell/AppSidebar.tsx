// The sidebar: logo, workspace switcher, the meetings entry, the live badge and the user menu.
import { ActionIcon, Button, Group, Image, Stack, Tooltip, useComputedColorScheme } from '@mantine/core';
import { ChevronsLeft, ChevronsRight, Radio, X } from 'lucide-react';
import { useNavigate } from 'react-router';
import { WorkspaceSwitcher } from '../../ui/kit';
import { useScopedTranslation } from '../../i18n';
import { CreditsLine } from './CreditsLine';

export function AppLogo({ collapsed }: { collapsed: boolean }) {
  const scheme = useComputedColorScheme('dark');
  const dark = scheme === 'dark';
  const src = collapsed ? (dark ? '/logos/vantiro-small-white.svg' : '/logos/vantiro-small.svg') : dark ? '/logos/vantiro-white.svg' : '/logos/vantiro-colorful.svg';
  return <Image src={src} alt="Vantiro" h={collapsed ? 24 : 28} w="auto" fit="contain" data-testid="app-logo" />;
}

export interface AppSidebarProps {
  collapsed: boolean;
  onToggleCollapse?: () => void;
  onMobileClose?: () => void;
  workspaces: { id: string; name: string }[];
  currentWorkspaceId: string | null;
  onWorkspaceChange: (id: string) => void;
}

export function AppSidebar({ collapsed, onToggleCollapse, onMobileClose, workspaces, currentWorkspaceId, onWorkspaceChange }: AppSidebarProps) {
  const t = useScopedTranslation('sidebar');
  const navigate = useNavigate();
  const closeButton = onMobileClose && (
    <ActionIcon variant="subtle" color="gray" aria-label="Close sidebar" onClick={onMobileClose}>
      <X size={16} />
    </ActionIcon>
  );

  return (
    <Stack h="100%" justify="space-between" gap="md" data-testid="app-sidebar" data-collapsed={collapsed}>
      {collapsed ? (
        <Stack align="center" gap="xs">
          <AppLogo collapsed />
          {onToggleCollapse && (
            <ActionIcon variant="subtle" color="gray" aria-label="Expand sidebar" onClick={onToggleCollapse} data-testid="sidebar-toggle">
              <ChevronsRight size={16} />
            </ActionIcon>
          )}
          {closeButton}
        </Stack>
      ) : (
        <Group justify="space-between" wrap="nowrap">
          <AppLogo collapsed={false} />
          {onToggleCollapse ? (
            <ActionIcon variant="subtle" color="gray" aria-label="Collapse sidebar" onClick={onToggleCollapse} data-testid="sidebar-toggle">
              <ChevronsLeft size={16} />
            </ActionIcon>
          ) : (
            closeButton
          )}
        </Group>
      )}

      <WorkspaceSwitcher
        workspaces={workspaces}
        currentWorkspaceId={currentWorkspaceId}
        onWorkspaceChange={onWorkspaceChange}
        compact={collapsed}
        labels={{ label: t('workspace'), searchPlaceholder: t('workspaceSearch') }}
      />

      <Stack style={{ flex: 1, minHeight: 0, overflow: 'hidden' }} gap="xs">
        {collapsed ? (
          <Tooltip label={t('liveSessions')} position="right">
            <ActionIcon variant="light" size="lg" w="100%" aria-label={t('liveSessions')} onClick={() => navigate('/sessions')}>
              <Radio size={16} />
            </ActionIcon>
          </Tooltip>
        ) : (
          <Button variant="light" fullWidth mih={40} justify="flex-start" leftSection={<Radio size={16} />} onClick={() => navigate('/sessions')} data-testid="nav-meetings">
            {t('liveSessions')}
          </Button>
        )}
      </Stack>

      <CreditsLine orgId={currentWorkspaceId} collapsed={collapsed} />
    </Stack>
  );
}
