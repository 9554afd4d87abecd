// The user menu at the bottom of the sidebar: identity, remaining minutes, preferences, sign-out.
import { useState } from 'react';
import { Avatar, Group, Menu, Skeleton, Stack, Text, Tooltip, UnstyledButton } from '@mantine/core';
import { ChevronDown, ChevronUp, LogOut } from 'lucide-react';
import { useNavigate } from 'react-router';
import { authStore } from '../../auth/authStore';
import { useAuth } from '../../auth/AuthContext';
import { useScopedTranslation } from '../../i18n';
import { PreferencesMenu } from '../preferences/PreferencesMenu';
import { CreditsRing } from './CreditsRing';
import { userIdentity, type UserIdentity } from './identity';
import { creditsAreLow, creditsRingColor, type CreditsInfo } from './usage';

export function UserMenuSkeleton({ collapsed }: { collapsed: boolean }) {
  if (collapsed) {
    return (
      <Group justify="center" data-testid="user-menu-skeleton">
        <Skeleton circle height={38} />
      </Group>
    );
  }
  return (
    <Group gap="sm" data-testid="user-menu-skeleton">
      <Skeleton circle height={38} />
      <Stack gap={4}>
        <Skeleton height={12} width={80} radius="xl" />
        <Skeleton height={10} width={140} radius="xl" />
      </Stack>
    </Group>
  );
}

export function UserMenu({ collapsed, credits, usageLabel }: { collapsed: boolean; credits: CreditsInfo | null; usageLabel: string | null }) {
  const user = authStore((s) => s.user);
  const { signOut } = useAuth();
  const navigate = useNavigate();
  const t = useScopedTranslation('user');
  const [opened, setOpened] = useState(false);
  if (!user) return <UserMenuSkeleton collapsed={collapsed} />;
  const identity = userIdentity(user);
  return (
    <Menu shadow="md" width={260} position={collapsed ? 'right-end' : 'top-start'} opened={opened} onChange={setOpened}>
      <Menu.Target>
        <UserButton identity={identity} menuOpened={opened} credits={credits} usageLabel={usageLabel} compact={collapsed} />
      </Menu.Target>
      <Menu.Dropdown data-testid="user-menu">
        <Group gap="sm" px="sm" py={6} wrap="nowrap">
          <Avatar size={32} radius="xl" color="teal" variant="light">
            {identity.initials}
          </Avatar>
          <div style={{ minWidth: 0 }}>
            <Text size="sm" fw={500} truncate="end">
              {identity.displayName}
            </Text>
            <Text size="xs" c="dimmed" truncate="end">
              {identity.email}
            </Text>
          </div>
        </Group>
        <Menu.Divider />
        <PreferencesMenu />
        <Menu.Divider />
        <Menu.Item
          color="red"
          leftSection={<LogOut size={16} />}
          onClick={async () => {
            await signOut();
            navigate('/auth', { replace: true });
          }}
          data-testid="sign-out"
        >
          {t('signOut')}
        </Menu.Item>
      </Menu.Dropdown>
    </Menu>
  );
}

interface UserButtonProps {
  identity: UserIdentity;
  menuOpened: boolean;
  credits: CreditsInfo | null;
  usageLabel: string | null;
  compact?: boolean;
}

const buttonStyle = (opened: boolean) => ({
  borderRadius: 'var(--mantine-radius-md)',
  background: opened ? 'var(--mantine-color-default-hover)' : undefined,
});

export const UserButton = ({ identity, menuOpened, credits, usageLabel, compact, ...rest }: UserButtonProps & Record<string, unknown>) => {
  if (compact) {
    const tip = usageLabel ? (
      <Stack gap={0}>
        <span>{identity.displayName}</span>
        <span>{usageLabel}</span>
      </Stack>
    ) : (
      identity.displayName
    );
    return (
      <Tooltip label={tip} position="right">
        <UnstyledButton
          {...rest}
          aria-label={identity.displayName}
          data-opened={menuOpened}
          className="hover:bg-[var(--mantine-color-default-hover)]"
          style={{ ...buttonStyle(menuOpened), borderRadius: '50%', display: 'flex', padding: 2 }}
          data-testid="user-button"
        >
          <CreditsRing initials={identity.initials} credits={credits} ringSize={40} avatarSize={credits ? 29 : 38} />
        </UnstyledButton>
      </Tooltip>
    );
  }
  const low = credits ? creditsAreLow(credits) : false;
  return (
    <UnstyledButton
      {...rest}
      data-opened={menuOpened}
      className="hover:bg-[var(--mantine-color-default-hover)]"
      style={{ ...buttonStyle(menuOpened), width: '100%', padding: 6 }}
      data-testid="user-button"
    >
      <Group gap="sm" wrap="nowrap">
        <CreditsRing initials={identity.initials} credits={credits} ringSize={48} avatarSize={credits ? 36 : 38} />
        <div style={{ flex: 1, minWidth: 0 }}>
          <Text size="sm" fw={500} truncate="end">
            {identity.displayName}
          </Text>
          <Text size="xs" c="dimmed" truncate="end">
            {identity.email}
          </Text>
          {credits && usageLabel && (
            <Text
              size="xs"
              truncate="end"
              fw={low ? 500 : undefined}
              c={low ? creditsRingColor(credits) : 'dimmed'}
              data-testid="usage-label"
            >
              {usageLabel}
            </Text>
          )}
        </div>
        {menuOpened ? <ChevronUp size={16} /> : <ChevronDown size={16} />}
      </Group>
    </UnstyledButton>
  );
};
