// A filter button with a menu of entries (status and date filters of the meetings page).
import { Button, Group, Menu, Text } from '@mantine/core';
import { Check, ChevronDown } from 'lucide-react';

export interface FilterMenuEntry {
  value: string;
  label: string;
  count?: number;
  /** Colour of the entry's dot; "dimmed" draws a dimmed dot, undefined none. */
  color?: string | null;
}

export function FilterMenu(props: {
  trigger: string;
  width: number;
  value: string;
  entries: FilterMenuEntry[];
  onChange: (value: string) => void;
  showDots?: boolean;
}) {
  const { trigger, width, value, entries, onChange, showDots } = props;
  const selected = entries.find((e) => e.value === value) ?? entries[0];
  const active = value !== 'all';
  return (
    <Menu width={width} position="bottom-end" shadow="md">
      <Menu.Target>
        <Button
          size="xs"
          variant={active ? 'light' : 'default'}
          rightSection={<ChevronDown size={14} />}
          data-active={active}
        >
          {trigger}: {selected?.label}
        </Button>
      </Menu.Target>
      <Menu.Dropdown>
        {entries.map((e) => (
          <Menu.Item
            key={e.value}
            onClick={() => onChange(e.value)}
            leftSection={
              showDots ? (
                <span
                  aria-hidden="true"
                  style={{
                    width: 8,
                    height: 8,
                    borderRadius: '50%',
                    display: 'inline-block',
                    background: e.color ? `var(--mantine-color-${e.color}-filled)` : 'var(--mantine-color-dimmed)',
                    opacity: e.color ? 1 : 0.5,
                  }}
                />
              ) : undefined
            }
            rightSection={
              <Group gap={6} wrap="nowrap">
                {e.count !== undefined && (
                  <Text size="xs" c="dimmed">
                    {e.count}
                  </Text>
                )}
                {e.value === value ? <Check size={14} /> : <span style={{ width: 14 }} />}
              </Group>
            }
          >
            {e.label}
          </Menu.Item>
        ))}
      </Menu.Dropdown>
    </Menu>
  );
}
