// The dock under the transcript: the thread of questions, the tip card, the ready-made
// questions and the composer.
import { memo, useEffect, useRef, type Ref } from 'react';
import { ActionIcon, Avatar, Button, Group, Paper, Stack, Text, Tooltip } from '@mantine/core';
import { Check, ChevronLeft, ChevronRight, Copy, Crosshair } from 'lucide-react';
import type { CoachingTurn, StreamingHint } from '../../live';
import { ChatComposer, CoachMessage } from '../../ui/chat';
import { ShadowBox } from '../../ui/kit';
import { useScopedTranslation } from '../../i18n';
import { formatTipTime } from '../clock';
import { chipButtonProps } from '../review';
import type { AutoTip } from '../tips';
import { useCopyFeedback } from './useCopyFeedback';
import { PENDING_HINT } from '../../meetings';

export const ASK_CHIPS = ['objection', 'askNext', 'close', 'reframe'] as const;

export interface TipNavigation {
  position: number;
  total: number;
  isLatest: boolean;
  canGoPrev: boolean;
  canGoNext: boolean;
  goPrev: () => void;
  goNext: () => void;
}

export interface CoachDockProps {
  dockRef: Ref<HTMLDivElement>;
  thread: CoachingTurn[];
  threadOpen: boolean;
  onToggleThread: () => void;
  shownTip: AutoTip | StreamingHint | null;
  navigation: TipNavigation;
  onJumpToMoment: (seq: number) => void;
  composerValue: string;
  onComposerChange: (value: string) => void;
  onSubmit: () => void;
  isPosting: boolean;
}

export const CoachDock = memo(function CoachDock(props: CoachDockProps) {
  const { dockRef, thread, threadOpen, onToggleThread, shownTip, navigation, onJumpToMoment, composerValue, onComposerChange, onSubmit, isPosting } = props;
  const t = useScopedTranslation('liveSession');
  const threadRef = useRef<HTMLDivElement | null>(null);

  // The open thread keeps its newest entry in view.
  useEffect(() => {
    const el = threadRef.current;
    if (threadOpen && el) el.scrollTo?.({ top: el.scrollHeight, behavior: 'smooth' });
  }, [threadOpen, thread.length]);

  return (
    // The transcript scrolls beneath the dock: its shadow is painted from a bitmap.
    <ShadowBox shadow="lg" radius="lg" style={{ maxWidth: 1200, margin: '0 auto' }}>
      <Paper ref={dockRef} withBorder radius="lg" data-testid="coach-dock" style={{ overflow: 'hidden' }}>
        {threadOpen && (
          <div ref={threadRef} data-testid="ask-thread" style={{ maxHeight: 'min(340px, 34vh)', overflowY: 'auto', padding: '12px 16px', borderBottom: '1px solid var(--mantine-color-default-border)' }}>
            <Stack gap="md">
              {thread.map((turn) => (
                <Stack key={turn.id} gap="xs" data-testid="ask-entry">
                  {turn.message && <CoachMessage role="user" content={turn.message} />}
                  <CoachMessage
                    role="assistant"
                    content={turn.hint === PENDING_HINT ? '' : turn.hint}
                    isStreaming={turn.hint === PENDING_HINT}
                    createdAt={Date.parse(turn.createdAt) || undefined}
                  />
                </Stack>
              ))}
            </Stack>
          </div>
        )}
        <DockTipCard tip={shownTip} navigation={navigation} onJumpToMoment={onJumpToMoment} />
        {!threadOpen && (
          <Group gap={6} px="md" pb={6} data-testid="ask-chips">
            {ASK_CHIPS.map((id) => (
              <Button key={id} size="compact-xs" variant="default" {...chipButtonProps()} onClick={() => onComposerChange(t(`ask.chips.${id}.message`))}>
                {t(`ask.chips.${id}.label`)}
              </Button>
            ))}
          </Group>
        )}
        <ChatComposer
          value={composerValue}
          onChange={onComposerChange}
          onSubmit={onSubmit}
          disabled={isPosting}
          threadOpen={threadOpen}
          onToggleThread={onToggleThread}
          strings={{
            placeholder: t('ask.placeholder'),
            ariaLabel: t('ask.ariaLabel'),
            thread: t('dock.thread'),
            hideThread: t('dock.hideThread'),
            submitAria: t('ask.submitAria'),
          }}
        />
      </Paper>
    </ShadowBox>
  );
});

function DockTipCard({ tip, navigation, onJumpToMoment }: { tip: AutoTip | StreamingHint | null; navigation: TipNavigation; onJumpToMoment: (seq: number) => void }) {
  const t = useScopedTranslation('liveSession.dock');
  const { copied, copy } = useCopyFeedback();
  const avatar = <Avatar src="/assets/zuvo.png" alt="Zuvo" size={28} radius="xl" />;
  if (!tip) {
    return (
      <Group gap="sm" px="md" py="sm" wrap="nowrap" data-testid="tip-card" data-state="empty">
        {avatar}
        <div>
          <Text size="sm" fw={600}>
            {t('listeningHeading')}
          </Text>
          <Text size="xs" c="dimmed">
            {t('listeningSubtext')}
          </Text>
        </div>
      </Group>
    );
  }
  const anchor = tip.transcriptAnchorSeq;
  return (
    <Group gap="sm" px="md" py="sm" wrap="nowrap" align="flex-start" data-testid="tip-card" data-state="tip">
      {avatar}
      <div style={{ flex: 1, minWidth: 0 }}>
        <Group gap={8} justify="space-between" wrap="nowrap">
          <Group gap={8} wrap="nowrap">
            <Text size="xs" fw={700} c="teal" tt="uppercase" data-testid="tip-label">
              {navigation.isLatest ? t('latestTip') : t('earlierTip')}
            </Text>
            <Text size="xs" c="dimmed">
              {formatTipTime(tip.createdAt)}
            </Text>
          </Group>
          <Group gap={2} wrap="nowrap">
            <Text size="xs" c="dimmed" ff="monospace" data-testid="tip-position">
              {t('tipPosition', { index: navigation.position, total: navigation.total })}
            </Text>
            <ActionIcon size="sm" variant="subtle" color="gray" aria-label={t('prevTipAria')} disabled={!navigation.canGoPrev} onClick={navigation.goPrev}>
              <ChevronLeft size={14} />
            </ActionIcon>
            <ActionIcon size="sm" variant="subtle" color="gray" aria-label={t('nextTipAria')} disabled={!navigation.canGoNext} onClick={navigation.goNext}>
              <ChevronRight size={14} />
            </ActionIcon>
          </Group>
        </Group>
        <Text size="sm" mt={4} style={{ whiteSpace: 'pre-wrap' }} data-testid="tip-text">
          {tip.hint}
        </Text>
        <Group gap={4} mt={6}>
          <Tooltip label={copied ? t('copied') : t('copy')}>
            <ActionIcon size="sm" variant="subtle" color={copied ? 'teal' : 'gray'} aria-label={copied ? t('copied') : t('copy')} onClick={() => void copy(tip.hint)}>
              {copied ? <Check size={14} /> : <Copy size={14} />}
            </ActionIcon>
          </Tooltip>
          <Button
            size="compact-xs"
            variant="subtle"
            color="gray"
            leftSection={<Crosshair size={12} />}
            onClick={() => anchor !== null && anchor !== undefined && onJumpToMoment(anchor)}
          >
            {t('jumpToMoment')}
          </Button>
        </Group>
      </div>
    </Group>
  );
}
