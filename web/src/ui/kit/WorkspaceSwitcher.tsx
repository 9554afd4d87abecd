import { useState } from 'react';
import { Avatar, Box, Group, Menu, Paper, ScrollArea, Stack, Text, TextInput, UnstyledButton } from '@mantine/core';
import { Check, ChevronDown, Search } from 'lucide-react';

export interface WorkspaceItem {
  id: string;
  name: string;
}

export interface WorkspaceSwitcherProps {
  workspaces: WorkspaceItem[];
  currentWorkspaceId?: string | null;
  onWorkspaceChange: (id: string) => void;
  /** The sidebar's collapsed state: only the avatar shows. */
  compact?: boolean;
  labels: { label: string; searchPlaceholder: string };
}

export const WORKSPACE_MENU_WIDTH = 270;
const CHECK_COLOR = '#1ab3d3';
const AVATAR_BORDER = '1px solid light-dark(var(--mantine-color-gray-3), var(--mantine-color-dark-4))';

/** The first letter of the first word of the trimmed name, upper-cased ('' for a blank name). */
export function workspaceInitials(name: string): string {
  return (name.trim().split(/\s+/)[0] ?? '').charAt(0).toUpperCase();
}

/** The organisation picker of the sidebar. */
export function WorkspaceSwitcher({
  workspaces,
  currentWorkspaceId,
  onWorkspaceChange,
  compact = false,
  labels,
}: WorkspaceSwitcherProps) {
  const [opened, setOpened] = useState(false);
  const [search, setSearch] = useState('');
  if (workspaces.length === 0) return null;
  const current = workspaces.find((w) => w.id === currentWorkspaceId) ?? workspaces[0];
  const needle = search.toLowerCase();
  const shown = workspaces.filter((w) => w.name.toLowerCase().includes(needle));

  const pick = (id: string) => {
    setOpened(false);
    if (id !== current.id) onWorkspaceChange(id);
  };

  return (
    <Stack gap="xs" mt={4} w="100%" align={compact ? 'center' : undefined}>
      {!compact && (
        <Text size="xs" fw={600} c="dimmed" tt="uppercase">
          {labels.label}
        </Text>
      )}
      <Menu opened={opened} onChange={setOpened} width={WORKSPACE_MENU_WIDTH} position="bottom" offset={4} withArrow shadow="md" withinPortal>
        <Menu.Target>
          <Paper
            component="button"
            type="button"
            radius="md"
            shadow="xs"
            aria-label={compact ? current.name : undefined}
            withBorder={!compact}
            px={compact ? 0 : 5}
            py={compact ? 0 : 'xs'}
            w={compact ? 40 : '100%'}
            style={{ background: 'transparent', cursor: 'pointer', border: compact ? 'none' : undefined }}
          >
            {compact ? (
              <Avatar size={40} radius="md" style={{ border: AVATAR_BORDER }}>
                {workspaceInitials(current.name)}
              </Avatar>
            ) : (
              <Group gap="xs" wrap="nowrap">
                <Avatar size={40} radius="md" style={{ border: AVATAR_BORDER }}>
                  {workspaceInitials(current.name)}
                </Avatar>
                <Text size="sm" fw={600} truncate style={{ flex: 1, textAlign: 'left' }}>
                  {current.name}
                </Text>
                <ChevronDown size={16} />
              </Group>
            )}
          </Paper>
        </Menu.Target>
        <Menu.Dropdown p={0}>
          <Box p="sm" style={{ borderBottom: AVATAR_BORDER }}>
            <TextInput
              size="sm"
              radius="lg"
              placeholder={labels.searchPlaceholder}
              leftSection={<Search size={14} />}
              value={search}
              onChange={(e) => setSearch(e.currentTarget.value)}
            />
          </Box>
          <ScrollArea.Autosize mah={260}>
            <Stack p="xs" gap={4}>
              {shown.map((workspace) => {
                const isCurrent = workspace.id === current.id;
                return (
                  <UnstyledButton
                    key={workspace.id}
                    onClick={() => pick(workspace.id)}
                    p="xs"
                    w="100%"
                    aria-current={isCurrent || undefined}
                    style={{
                      borderRadius: 'var(--mantine-radius-md)',
                      border: isCurrent ? AVATAR_BORDER : '1px solid transparent',
                      boxShadow: isCurrent ? 'var(--mantine-shadow-xs)' : undefined,
                    }}
                  >
                    <Group gap="xs" wrap="nowrap">
                      <Avatar size={32} radius="md" style={{ border: AVATAR_BORDER }}>
                        {workspaceInitials(workspace.name)}
                      </Avatar>
                      <Text size="sm" truncate style={{ flex: 1 }}>
                        {workspace.name}
                      </Text>
                      {isCurrent && <Check size={16} color={CHECK_COLOR} aria-hidden />}
                    </Group>
                  </UnstyledButton>
                );
              })}
            </Stack>
          </ScrollArea.Autosize>
        </Menu.Dropdown>
      </Menu>
    </Stack>
  );
}
