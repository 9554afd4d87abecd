// The widget's header row: expanded it is the window's drag region; minimised it is the pill.
import { ActionIcon, Avatar, Badge, Box, Button, Group, Text, Tooltip } from '@mantine/core';
import { ChevronDown, ExternalLink, Moon, Sparkles, Square, SunMoon } from 'lucide-react';
import type { CSSProperties, MouseEvent as ReactMouseEvent } from 'react';
import { DRAG_REGION_ATTRIBUTE } from '../platform/window';
import { invoke } from '../platform/bridge';
import { currentWindow } from '../platform/window';
import type { WidgetLook, WidgetMode } from './looks';
import { HEADER_HEIGHT, PILL_WIDTH } from './useWidgetWindow';

const TEAL = 'var(--mantine-color-teal-5)';
const RADIUS = 18;

/** Presses on the header's buttons never start a window drag. */
const stopPress = (e: ReactMouseEvent) => e.stopPropagation();

export interface WidgetHeaderProps {
  minimized: boolean;
  onToggle: () => void;
  onMouseDown?: (e: ReactMouseEvent) => void;
  unreadCount: number;
  askLabel: string;
  hideLabel: string;
  closeLabel: string;
  openInAppLabel: string;
  statusLabel: string;
  meetingTitle: string | null;
  isLive: boolean;
  reduceMotion: boolean;
  glass: WidgetLook;
  mode: WidgetMode;
  onToggleMode: () => void;
  calendarEventId: string;
}

export function WidgetHeader(props: WidgetHeaderProps) {
  const { minimized, glass, isLive, statusLabel, meetingTitle } = props;
  const surface: CSSProperties = minimized
    ? {
        ...glass.pill,
        height: '100%',
        maxWidth: PILL_WIDTH,
        borderRadius: RADIUS,
        borderBottom: glass.pill.border,
      }
    : {
        ...glass.container,
        height: HEADER_HEIGHT,
        width: '100%',
        borderRadius: `${RADIUS}px ${RADIUS}px 0 0`,
        borderBottom: glass.topbarDivider,
      };
  const dragRegion = minimized ? {} : { [DRAG_REGION_ATTRIBUTE]: '' };
  const toNormal = props.mode === 'glass';
  const modeLabel = toNormal ? 'Switch to normal view' : 'Switch to glass view';

  return (
    <Group
      className="widget-header"
      wrap="nowrap"
      gap={8}
      px={10}
      onMouseDown={props.onMouseDown}
      style={{ ...surface, boxSizing: 'border-box', cursor: 'grabbing', userSelect: 'none', WebkitUserSelect: 'none' }}
      {...dragRegion}
    >
      <Group wrap="nowrap" gap={8} style={{ flex: 1, minWidth: 0, pointerEvents: 'none' }}>
        <Tooltip label={statusLabel} disabled={minimized}>
          <Box pos="relative" style={{ flexShrink: 0, pointerEvents: 'auto' }}>
            <Avatar src="/assets/zuvo.png" alt="Zuvo" size={30} radius="md" />
            {isLive && (
              <Box
                className="widget-live-dot vtr-pulse-dot"
                data-pulse={props.reduceMotion ? undefined : ''}
                pos="absolute"
                w={8}
                h={8}
                style={{ right: -1, bottom: -1, borderRadius: '50%', '--vtr-dot': TEAL } as CSSProperties}
              />
            )}
          </Box>
        </Tooltip>
        {!minimized && (
          <Text
            size="sm"
            fw={700}
            truncate="end"
            style={{
              minWidth: 0,
              color: meetingTitle ? glass.text.primary : isLive ? TEAL : glass.text.muted,
              textTransform: meetingTitle ? undefined : 'uppercase',
            }}
          >
            {meetingTitle ?? statusLabel}
          </Text>
        )}
      </Group>
      <Button
        size="compact-sm"
        fz={13}
        fw={500}
        onMouseDown={stopPress}
        onClick={props.onToggle}
        leftSection={minimized ? <Sparkles size={13} /> : <ChevronDown size={13} />}
        rightSection={
          minimized && props.unreadCount > 0 ? (
            <Badge size="xs" circle color="teal" variant="filled">
              {props.unreadCount}
            </Badge>
          ) : undefined
        }
        styles={{ root: { ...glass.topbarButton, flexShrink: 0 } }}
      >
        {minimized ? props.askLabel : props.hideLabel}
      </Button>
      {!minimized && (
        <>
          <Tooltip label={props.openInAppLabel}>
            <ActionIcon
              variant="subtle"
              color="gray"
              aria-label={props.openInAppLabel}
              onMouseDown={stopPress}
              onClick={() => void invoke('open_live_session_window', { calendarEventId: props.calendarEventId }).catch(() => {})}
            >
              <ExternalLink size={14} />
            </ActionIcon>
          </Tooltip>
          <Tooltip label={modeLabel}>
            <ActionIcon variant="subtle" color="gray" aria-label={modeLabel} onMouseDown={stopPress} onClick={props.onToggleMode}>
              {toNormal ? <SunMoon size={13} /> : <Moon size={13} />}
            </ActionIcon>
          </Tooltip>
        </>
      )}
      <Tooltip label={props.closeLabel} disabled={minimized}>
        <ActionIcon
          variant="subtle"
          color="gray"
          aria-label={props.closeLabel}
          onMouseDown={stopPress}
          onClick={() => void currentWindow.close().catch(() => {})}
        >
          <Square size={12} />
        </ActionIcon>
      </Tooltip>
    </Group>
  );
}
