// The meetings table: one row per meeting, grouped by day, selectable when finished.
import { Avatar, Badge, Button, Group, Loader, Stack, Text, Tooltip } from '@mantine/core';
import { ArrowRight, PictureInPicture2, Video } from 'lucide-react';
import { useNavigate } from 'react-router';
import { DataTable, StatusPill } from '../ui/kit';
import { useScopedTranslation } from '../i18n';
import { activeSessionStore, LIVE_SESSION_FALLBACK_TITLE } from './activeSessionStore';
import { botStatusStyle, statusRowClassName, UNKNOWN_STATUS_COLOR } from './botStatus';
import { MeetingPlatformGlyph, isKnownPlatform } from './MeetingPlatformGlyph';
import { formatMeetingDate, formatMeetingTime, isMeetingDeletable, meetingAvatar, parseTime, type MeetingRow, type SortDirection, type SortKey } from './rows';

const HEADER_STYLE = { fontSize: 'var(--mantine-font-size-xs)', fontWeight: 700, textTransform: 'uppercase' as const, color: 'var(--mantine-color-dimmed)' };

export interface MeetingsTableProps {
  rows: MeetingRow[];
  now: number;
  selectedIds: string[];
  onSelectionChange: (ids: string[]) => void;
  sortKey: SortKey;
  direction: SortDirection;
  onSortChange: (column: string) => void;
  openingId: string | null;
  onOpenWidget: (calendarEventId: string) => void;
}

export function statusLabel(t: (k: string) => string, status: string): string {
  if (botStatusStyle(status)) return t(`status.${status}`);
  return status || '—';
}

export function MeetingsTable(props: MeetingsTableProps) {
  const { rows, now, selectedIds, onSelectionChange, sortKey, direction, onSortChange, openingId, onOpenWidget } = props;
  const t = useScopedTranslation('history');
  const navigate = useNavigate();

  const open = (m: MeetingRow, search = '') => {
    if (!m.calendarEventId) return;
    navigate(`/live/${m.calendarEventId}${search}`, { state: { botStatus: m.botStatus, startAt: m.startAt, title: m.title } });
  };

  const columns = [
    {
      key: 'meeting',
      header: <span style={HEADER_STYLE}>{t('columns.meeting')}</span>,
      sortable: true,
      render: (m: MeetingRow) => {
        const a = meetingAvatar(m.title, t('untitledMeeting'));
        return (
          <Group gap="sm" wrap="nowrap" style={{ minWidth: 0 }}>
            <Avatar size={30} radius="md" color={a.color} variant="light">
              {a.letter}
            </Avatar>
            <Text size="sm" fw={500} truncate="end" maw={220} title={a.title}>
              {a.title}
            </Text>
          </Group>
        );
      },
    },
    {
      key: 'status',
      header: <span style={HEADER_STYLE}>{t('columns.status')}</span>,
      render: (m: MeetingRow) => {
        const style = botStatusStyle(m.botStatus);
        const reason = m.botStatus === 'cancelled' && (m.cancelledReason === 'credits_exhausted' || m.cancelledReason === 'org_disabled') ? m.cancelledReason : null;
        const pill = (
          <StatusPill
            label={reason ? t(`cancelledReason.${reason}.label`) : statusLabel(t, m.botStatus)}
            color={style?.color ?? UNKNOWN_STATUS_COLOR}
            pulse={style?.pulse ?? false}
          />
        );
        return (
          <Group gap={6} wrap="nowrap" style={{ minWidth: 'max-content' }}>
            {reason ? (
              <Tooltip label={t(`cancelledReason.${reason}.tooltip`)} maw={280} multiline>
                {pill}
              </Tooltip>
            ) : (
              pill
            )}
            {m.hasRecording && m.calendarEventId && (
              <Badge
                color="gray"
                variant="light"
                leftSection={<Video size={12} />}
                style={{ cursor: 'pointer' }}
                onClick={() => open(m, '?tab=analysis')}
                role="button"
              >
                {t('recordingAvailable')}
              </Badge>
            )}
          </Group>
        );
      },
    },
    {
      key: 'date',
      header: <span style={HEADER_STYLE}>{t('columns.date')}</span>,
      sortable: true,
      render: (m: MeetingRow) => {
        const start = parseTime(m.startAt);
        if (start === null) return <Text size="sm">—</Text>;
        if (m.displaySection === 'upcoming') return <Text size="sm" style={{ whiteSpace: 'nowrap' }}>{formatMeetingTime(start)}</Text>;
        return (
          <Stack gap={0} style={{ whiteSpace: 'nowrap' }}>
            <Text size="sm">{formatMeetingDate(start)}</Text>
            <Text size="xs" c="dimmed">
              {formatMeetingTime(start)}
            </Text>
          </Stack>
        );
      },
    },
    {
      key: 'source',
      header: <span style={HEADER_STYLE}>{t('columns.source')}</span>,
      render: (m: MeetingRow) =>
        isKnownPlatform(m.meetingPlatform) ? (
          <Group gap={6} wrap="nowrap" style={{ minWidth: 'max-content' }}>
            <MeetingPlatformGlyph platform={m.meetingPlatform} />
            <Text size="sm">{t(`source.${m.meetingPlatform}`)}</Text>
          </Group>
        ) : (
          <Text size="sm">{m.meetingPlatform ? m.meetingPlatform : '—'}</Text>
        ),
    },
    {
      key: 'actions',
      align: 'right' as const,
      header: <span style={HEADER_STYLE}>{t('columns.actions')}</span>,
      render: (m: MeetingRow) => {
        if (!m.canView || !m.calendarEventId) return null;
        const id = m.calendarEventId;
        const running = botStatusStyle(m.botStatus)?.pulse ?? false;
        return (
          <Group gap={6} justify="flex-end" wrap="nowrap" style={{ minWidth: 'max-content' }}>
            <Button
              size="xs"
              variant="light"
              rightSection={<ArrowRight size={14} />}
              onClick={() => {
                if (running) activeSessionStore.getState().setActiveSession(id, m.title ?? LIVE_SESSION_FALLBACK_TITLE);
                open(m);
              }}
            >
              {running ? t('actions.openLive') : t('actions.viewSession')}
            </Button>
            <Tooltip label={t('actions.widgetTooltip')}>
              <Button
                size="xs"
                variant="default"
                aria-label={t('actions.widgetTooltip')}
                leftSection={openingId === id ? <Loader size={12} /> : <PictureInPicture2 size={14} />}
                onClick={() => onOpenWidget(id)}
              >
                {t('actions.widget')}
              </Button>
            </Tooltip>
          </Group>
        );
      },
    },
  ];

  return (
    <DataTable
      data={rows}
      columns={columns}
      getRowId={(m: MeetingRow) => m.botId}
      enableSelection
      selectedIds={selectedIds}
      onSelectionChange={onSelectionChange}
      isRowSelectable={(m: MeetingRow) => isMeetingDeletable(m, now)}
      rowClassName={(m: MeetingRow) => statusRowClassName(m.botStatus)}
      minWidth={520}
      tableProps={{ horizontalSpacing: 'md' }}
      sortBy={sortKey === 'name' ? 'meeting' : 'date'}
      sortDirection={sortKey === 'name' ? 'asc' : direction}
      onSortChange={onSortChange}
      groupBy={(m: MeetingRow) => m.displayGroupLabel}
      labels={{
        showingRange: (start: number, end: number, total: number) => t('pagination.showing', { start, end, total }),
        noResults: t('pagination.noResults'),
        perPage: (size: number) => t('pagination.perPage', { size }),
      }}
    />
  );
}

