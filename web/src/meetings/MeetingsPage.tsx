// The main window's home page: the workspace's meetings, upcoming, running and past.
import { useEffect, useMemo, useRef, useState } from 'react';
import { ActionIcon, Box, Group, HoverCard, Loader, Stack, Text, TextInput, Title } from '@mantine/core';
import { notifications } from '@mantine/notifications';
import { Info, Radio, Search } from 'lucide-react';
import { authStore } from '../auth';
import { useScopedTranslation } from '../i18n';
import { CoachingBlockedAlert } from './CoachingBlockedAlert';
import { DeleteMeetingsModal, DeleteSelectionBar } from './DeleteControls';
import { FilterMenu } from './FilterMenu';
import { useDismissFlag, useMeetingFilters } from './filters';
import { useDeleteSessions, useLiveSessionCredits, useMeetingHistory } from './history';
import { MeetingsTable, statusLabel } from './MeetingsTable';
import { useOpenWidget } from '../widget';
import { reportFirstScreen } from '../platform/window';
import { arrangeMeetings, filterMeetings, statusFilterEntries, type DateFilter } from './rows';

/** Fixed English: a failed history without a message of its own. */
export const HISTORY_FAILED_TEXT = 'Failed to load meetings.';

export function MeetingsPage() {
  const t = useScopedTranslation('history');
  const token = authStore((s) => s.accessToken);
  const orgId = authStore((s) => s.orgId);
  const { sessions, isLoading, error, hasLoaded } = useMeetingHistory(token);
  const credits = useLiveSessionCredits(token, orgId);
  const { dismissed, dismiss } = useDismissFlag(orgId);
  const { filters, setStatus, setDate, setSearch, sortBy } = useMeetingFilters();
  const { openingId, openWidget } = useOpenWidget();
  const deletion = useDeleteSessions(token, orgId);
  const [selectedIds, setSelectedIds] = useState<string[]>([]);
  const [deleteOpen, setDeleteOpen] = useState(false);

  // The signed-in start's first screen.
  useEffect(reportFirstScreen, []);

  // The selection empties when a filter or the search changes, not on sort or refresh.
  const filterKey = `${filters.status}|${filters.date}|${filters.search}`;
  const lastFilterKey = useRef(filterKey);
  useEffect(() => {
    if (lastFilterKey.current !== filterKey) {
      lastFilterKey.current = filterKey;
      setSelectedIds([]);
    }
  }, [filterKey]);

  const now = Date.now();
  const labels = useMemo(
    () => ({ today: t('grouping.today'), tomorrow: t('grouping.tomorrow'), yesterday: t('grouping.yesterday'), past: t('grouping.pastSection') }),
    [t],
  );
  const rows = useMemo(
    () => arrangeMeetings(filterMeetings(sessions, filters, now), filters.sortKey, filters.direction, now, labels),
    // `now` is read on each render; the rows follow the data and the filters.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [sessions, filters, labels],
  );
  const statusEntries = useMemo(
    () =>
      statusFilterEntries(sessions).map((e) => ({
        value: e.value,
        label: e.value === 'all' ? t('filter.all') : statusLabel(t, e.value),
        count: e.count,
        color: e.color,
      })),
    [sessions, t],
  );
  const dateEntries: { value: DateFilter; label: string }[] = [
    { value: 'all', label: t('filter.dateAll') },
    { value: '24h', label: t('filter.date24h') },
    { value: '7d', label: t('filter.date7d') },
    { value: '30d', label: t('filter.date30d') },
  ];

  const loadedWithMeetings = hasLoaded && !error && sessions.length > 0;
  const noUpcoming = loadedWithMeetings && !sessions.some((m) => m.botStatus === 'scheduled');

  const confirmDelete = () => {
    deletion.mutate(selectedIds, {
      onSuccess: (r) => {
        if (r.skipped > 0) {
          notifications.show({ color: 'yellow', message: t('delete.successPartial', { deleted: r.deleted, skipped: r.skipped }) });
        } else {
          notifications.show({ color: 'green', message: t('delete.successAll', { count: r.deleted }) });
        }
        setSelectedIds([]);
        setDeleteOpen(false);
      },
      onError: () => notifications.show({ color: 'red', message: t('delete.error') }),
    });
  };

  let body;
  if (isLoading) {
    body = (
      <Group justify="center" py="xl">
        <Loader size="sm" color="teal" />
      </Group>
    );
  } else if (error) {
    body = (
      <Text c="red" size="sm" role="alert">
        {(error instanceof Error && error.message) || HISTORY_FAILED_TEXT}
      </Text>
    );
  } else if (sessions.length === 0) {
    body = (
      <Stack align="center" gap={4} py="xl">
        <Text fw={600}>{t('emptyHeading')}</Text>
        <Text size="sm" c="dimmed">
          {t('emptySubtext')}
        </Text>
      </Stack>
    );
  } else {
    body = (
      <MeetingsTable
        rows={rows}
        now={now}
        selectedIds={selectedIds}
        onSelectionChange={setSelectedIds}
        sortKey={filters.sortKey}
        direction={filters.direction}
        onSortChange={sortBy}
        openingId={openingId}
        onOpenWidget={(id) => void openWidget(id)}
      />
    );
  }

  return (
    <Box px="xl" py="lg" style={{ minHeight: '100%', display: 'flex', flexDirection: 'column', gap: 'var(--mantine-spacing-md)' }} data-testid="meetings-page">
      <Group justify="space-between" align="flex-start" wrap="wrap" gap="md">
        <Stack gap={4}>
          <Group gap="xs" align="center">
            <Radio size={20} color="var(--mantine-color-green-filled)" />
            <Title order={2} size="h3">
              {t('title')}
            </Title>
            <Text size="sm" c="dimmed" data-testid="meetings-total">
              {t('totalCount', { count: sessions.length })}
            </Text>
            {noUpcoming && (
              <HoverCard openDelay={100} width={300} shadow="md" withArrow>
                <HoverCard.Target>
                  <ActionIcon variant="subtle" color="gray" size="sm" aria-label="No meetings in the next 24 hours">
                    <Info size={14} />
                  </ActionIcon>
                </HoverCard.Target>
                <HoverCard.Dropdown>
                  <Text size="sm" fw={600}>
                    {t('noUpcoming.title')}
                  </Text>
                  <Text size="xs" c="dimmed" mt={4}>
                    {t('noUpcoming.subtext')}
                  </Text>
                </HoverCard.Dropdown>
              </HoverCard>
            )}
          </Group>
          <Text size="sm" c="dimmed">
            {t('subtitle')}
          </Text>
        </Stack>
        {loadedWithMeetings && (
          <Group gap="xs">
            <FilterMenu trigger={t('filter.statusTrigger')} width={220} value={filters.status} entries={statusEntries} onChange={setStatus} showDots />
            <TextInput
              size="xs"
              w={140}
              placeholder={t('filter.searchPlaceholder')}
              leftSection={<Search size={14} />}
              value={filters.search}
              onChange={(e) => setSearch(e.currentTarget.value)}
              aria-label={t('filter.searchPlaceholder')}
            />
            <FilterMenu trigger={t('filter.dateTrigger')} width={190} value={filters.date} entries={dateEntries} onChange={(v) => setDate(v as DateFilter)} />
          </Group>
        )}
      </Group>

      <CoachingBlockedAlert credits={credits.data} dismissed={dismissed} onDismiss={dismiss} />

      {selectedIds.length > 0 && <DeleteSelectionBar count={selectedIds.length} onClear={() => setSelectedIds([])} onDelete={() => setDeleteOpen(true)} />}

      <Box style={{ flex: 1, minHeight: 0 }}>{body}</Box>

      <DeleteMeetingsModal
        opened={deleteOpen}
        count={selectedIds.length}
        pending={deletion.isPending}
        onCancel={() => setDeleteOpen(false)}
        onConfirm={confirmDelete}
      />
    </Box>
  );
}
