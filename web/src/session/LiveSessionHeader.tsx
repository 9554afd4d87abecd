// The live session page's top bar: back, title, tabs, context chip, status and clock.
import { memo, type CSSProperties } from 'react';
import { ActionIcon, Group, SegmentedControl, Text } from '@mantine/core';
import { ArrowLeft, BarChart3, FileText, Radio } from 'lucide-react';
import { useScopedTranslation } from '../i18n';
import { MicroLabel } from './review';
import { SessionContextChip } from './context/SessionContextChip';
import type { StatusKind } from './meetingState';
import type { PageTab } from './tabs';
import { useSessionClock } from './useSessionClock';

export interface LiveSessionHeaderProps {
  title: string;
  tab: PageTab;
  showLiveTab: boolean;
  onTabChange: (tab: PageTab) => void;
  onBack: () => void;
  botStatus: string | null;
  status: StatusKind;
  startedAt: string | null;
  endedAtMs: number | null;
  unsetCount: number;
  contextOpen: boolean;
  onToggleContext: () => void;
}

const STATUS_KEYS: Record<StatusKind, string> = {
  ended: 'endedLabel',
  live: 'liveLabel',
  joined: 'joinedLabel',
  notRecording: 'notRecordingLabel',
};

// Its own component: each second's tick renders this text alone, not the page around it.
function SessionClock({ startedAt, endedAtMs }: { startedAt: string | null; endedAtMs: number | null }) {
  return <>{useSessionClock(startedAt, endedAtMs)}</>;
}

export const LiveSessionHeader = memo(function LiveSessionHeader(p: LiveSessionHeaderProps) {
  const t = useScopedTranslation('liveSession');
  const tabLabel = (icon: React.ReactNode, text: string) => (
    <Group gap={6} wrap="nowrap" justify="center">
      {icon}
      <span>{text}</span>
    </Group>
  );
  const tabs = [
    ...(p.showLiveTab ? [{ value: 'live', label: tabLabel(<Radio size={14} />, t('tabs.live')) }] : []),
    { value: 'postCall', label: tabLabel(<BarChart3 size={14} />, t('tabs.postCall')) },
    { value: 'summary', label: tabLabel(<FileText size={14} />, t('tabs.summary')) },
  ];
  const dot =
    p.botStatus === 'recording'
      ? { color: 'var(--mantine-color-red-filled)', pulse: true }
      : p.botStatus === 'joined'
        ? { color: 'var(--mantine-color-teal-filled)', pulse: false }
        : { color: 'var(--mantine-color-gray-5)', pulse: false };
  return (
    <div
      data-testid="live-session-header"
      style={{
        height: 56,
        flex: 'none',
        display: 'grid',
        // The right column never shrinks below its content; the title gives way.
        gridTemplateColumns: 'minmax(0, 1fr) auto minmax(max-content, 1fr)',
        alignItems: 'center',
        gap: 12,
        padding: '0 16px',
        borderBottom: '1px solid var(--mantine-color-default-border)',
      }}
    >
      <Group gap={8} wrap="nowrap" style={{ minWidth: 0 }}>
        <ActionIcon variant="subtle" color="gray" aria-label={t('topBar.backAria')} onClick={p.onBack}>
          <ArrowLeft size={18} />
        </ActionIcon>
        <Text fw={700} size="sm" tt="uppercase" truncate="end" style={{ minWidth: 0 }} data-testid="live-session-title">
          {p.title}
        </Text>
        <span className="narrow:hidden" style={{ whiteSpace: 'nowrap' }}>
          <MicroLabel>· {t('subheader')}</MicroLabel>
        </span>
      </Group>
      <SegmentedControl size="xs" value={p.tab} data={tabs} onChange={(v) => p.onTabChange(v as PageTab)} data-testid="live-session-tabs" />
      <Group gap={10} justify="flex-end" wrap="nowrap">
        {p.tab === 'live' && <SessionContextChip unsetCount={p.unsetCount} open={p.contextOpen} onToggle={p.onToggleContext} />}
        <span
          aria-hidden="true"
          className={dot.pulse ? 'vtr-pulse-dot vtr-pulse' : 'vtr-pulse-dot'}
          style={{ width: 6, height: 6, borderRadius: '50%', '--vtr-dot': dot.color, flex: 'none' } as CSSProperties}
        />
        <span className="narrow:hidden" data-testid="live-session-status">
          <MicroLabel>{t(`topBar.${STATUS_KEYS[p.status]}`)}</MicroLabel>
        </span>
        <span
          aria-label={t('topBar.durationAria')}
          data-testid="session-clock"
          style={{ fontFamily: 'var(--mantine-font-family-monospace)', fontVariantNumeric: 'tabular-nums', fontSize: 13 }}
        >
          <SessionClock startedAt={p.startedAt} endedAtMs={p.endedAtMs} />
        </span>
      </Group>
    </div>
  );
});
