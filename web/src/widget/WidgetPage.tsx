// The page of the window "widget": one meeting's coaching in a small floating window.
import { Box, Kbd, Loader, ScrollArea, Stack, Text, Tooltip } from '@mantine/core';
import { motion, type LegacyAnimationControls, type TargetAndTransition } from 'framer-motion';
import { useRef, type CSSProperties, type ReactNode } from 'react';
import { useParams } from 'react-router';
import { useTrackOnce } from '../api';
import { windowIsTransparent } from '../platform/bridge';
import { authStore, useAuth } from '../auth';
import { useScopedTranslation } from '../i18n';
import { useCoachingHistory, useLiveCoaching } from '../live';
import { CoachChatInput } from '../ui/kit/CoachChatInput';
import {
  useUnreadCount,
  useWidgetAsks,
  useWidgetFeed,
  useWidgetNavigation,
  useWidgetReadySignal,
  useWidgetSession,
} from './feed';
import { useWidgetLook } from './looks';
import { BuyersList, LatestTipCard, QuickActionBar, WidgetAskItem, type QuickAction } from './parts';
import { resizeHandles, usePillDrag, useResizeHandles } from './resize';
import { useAutoGrow } from './useAutoGrow';
import { useTransparentPage } from './useTransparentPage';
import { HEADER_HEIGHT, panelShown, useWidgetWindow } from './useWidgetWindow';
import { WidgetHeader } from './WidgetHeader';
import './widget.css';

const QUICK_ACTIONS = [
  ['answer', 'answer'],
  ['ask-next', 'askNext'],
  ['value', 'value'],
  ['recap', 'recap'],
] as const;

/** The animated body below the header; it scales from its top-left corner. */
export function WidgetPanel({
  style,
  initial,
  animate,
  children,
}: {
  style: CSSProperties;
  initial: TargetAndTransition;
  animate: LegacyAnimationControls;
  children: ReactNode;
}) {
  return (
    <motion.div className="widget-panel" style={{ ...style, transformOrigin: '0 0' }} initial={initial} animate={animate}>
      {children}
    </motion.div>
  );
}

export function WidgetPage() {
  const calendarEventId = useParams().calendarEventId ?? '';
  const { accessToken, isLoggedIn, loading } = useAuth();
  useTrackOnce('desktop_widget_opened', { calendarEventId }, calendarEventId !== '' && isLoggedIn);
  const orgId = authStore((s) => s.orgId);
  const t = useScopedTranslation('widget');
  const tBuyers = useScopedTranslation('widget.buyers');
  const tAsk = useScopedTranslation('liveSession.ask');
  const { glass, mode, setMode, backdrop } = useWidgetLook();
  const ready = isLoggedIn && !!accessToken && !!orgId && calendarEventId !== '';

  useWidgetNavigation();
  const transparent = windowIsTransparent();
  useTransparentPage(backdrop, transparent);
  useWidgetReadySignal();

  const onResizeHandleDown = useResizeHandles();
  // Expanding clears the unread count, which needs the minimised flag: bound below.
  const clearUnreadRef = useRef(() => {});
  const win = useWidgetWindow(() => clearUnreadRef.current());
  const { onPillMouseDown } = usePillDrag();

  const { asks, isPostingAsk, submitAsk } = useWidgetAsks({ calendarEventId, accessToken, orgId });
  const history = useCoachingHistory({ calendarEventId, accessToken, orgId: orgId ?? '', enabled: ready });
  const session = useWidgetSession({ calendarEventId, accessToken: accessToken ?? '', orgId: orgId ?? '', enabled: ready });
  const live = useLiveCoaching({
    calendarEventId,
    accessToken: accessToken ?? '',
    orgId: orgId ?? '',
    onSessionEnded: session.markEnded,
  });

  const { unreadCount, clearUnread } = useUnreadCount(live.turns.length, win.minimized);
  clearUnreadRef.current = clearUnread;
  const { feed, latestHint, isGeneratingNewHint, scrollViewportRef } = useWidgetFeed({
    turns: live.turns,
    historyTurns: history.historyTurns,
    streamingHint: live.streamingHint,
    pendingAnchorSeqs: live.pendingAnchorSeqs,
    asks,
  });
  useAutoGrow({ viewportRef: scrollViewportRef, isMinimizedRef: win.isMinimizedRef, isTransitioningRef: win.isTransitioningRef });

  const quickActions: QuickAction[] = QUICK_ACTIONS.map(([key, k]) => ({
    key,
    label: t(`quickActions.${k}.label`),
    question: t(`quickActions.${k}.question`),
  }));
  const ended = session.sessionEnded;
  const statusLabel = ended ? t('sessionEnded') : t('live');
  const askItems = feed.filter((e) => e.kind === 'ask');

  return (
    <Box className="widget-root overflow-hidden p-0" pos="relative" h="100vh" data-opaque={transparent ? undefined : ''}>
      <WidgetHeader
        minimized={win.minimized}
        onToggle={() => void (win.minimized ? win.expand() : win.minimize())}
        onMouseDown={win.minimized ? onPillMouseDown : undefined}
        unreadCount={unreadCount}
        askLabel={t('ask')}
        hideLabel={t('hide')}
        closeLabel={t('close')}
        openInAppLabel={t('openInApp')}
        statusLabel={statusLabel}
        meetingTitle={session.sessionContext?.meetingTitle ?? null}
        isLive={!ended}
        reduceMotion={win.reduceMotion}
        glass={glass}
        mode={mode}
        onToggleMode={() => setMode(mode === 'glass' ? 'normal' : 'glass')}
        calendarEventId={calendarEventId}
      />
      <WidgetPanel
        initial={panelShown}
        animate={win.panelAnim}
        style={{
          ...glass.container,
          borderTop: 'none',
          borderRadius: '0 0 18px 18px',
          position: 'absolute',
          top: HEADER_HEIGHT,
          left: 0,
          right: 0,
          bottom: 0,
          display: win.bodyShown ? 'flex' : 'none',
          flexDirection: 'column',
          overflow: 'hidden',
        }}
      >
        {latestHint && latestHint.hint !== '' && (
          <LatestTipCard
            hint={latestHint.hint}
            createdAt={latestHint.createdAt}
            label={t('zuvoTip')}
            glass={glass}
            isGenerating={isGeneratingNewHint}
            generatingLabel={t('generatingNewTip')}
          />
        )}
        <BuyersList
          buyers={live.buyers}
          glass={glass}
          whosOn={tBuyers('whosOn')}
          tapHint={tBuyers('tapHint')}
          doLabel={tBuyers('do')}
          dontLabel={tBuyers('dont')}
        />
        <QuickActionBar actions={quickActions} onAction={(q) => void submitAsk(q)} disabled={isPostingAsk || !ready} glass={glass} />
        <ScrollArea type="auto" scrollbarSize={4} viewportRef={scrollViewportRef} style={{ flex: 1, minHeight: 0 }}>
          <Stack gap={8} px={14} py={10}>
            {loading || history.isLoading ? (
              <Stack align="center" gap={6} py={8}>
                <Loader size="sm" color="teal" />
                <Text size="sm" style={{ color: glass.text.secondary }}>
                  {t('connecting')}
                </Text>
              </Stack>
            ) : (
              <>
                {!live.streamingHint && asks.length === 0 && (
                  <Stack gap={2}>
                    <Text size="sm" fw={500} style={{ color: glass.text.secondary }}>
                      {ended ? t('sessionEnded') : t('listening')}
                    </Text>
                    {!ended && (
                      <Text size="xs" style={{ color: glass.text.muted }}>
                        {t('willSurfacePlay')}
                      </Text>
                    )}
                  </Stack>
                )}
                {askItems.map((e) => (
                  <WidgetAskItem
                    key={e.item.id}
                    item={e.item}
                    glass={glass}
                    thinkingLabel={t('thinking')}
                    noResponseLabel={t('noResponse')}
                  />
                ))}
              </>
            )}
          </Stack>
        </ScrollArea>
        {ready && (
          <Box px={8} pb={8} style={{ flexShrink: 0 }}>
            <CoachChatInput
              t={tAsk}
              coachType="zuvo"
              onSend={(text) => void submitAsk(text)}
              disabled={isPostingAsk}
              placeholder={tAsk('placeholder')}
              autoFocus={false}
              size="sm"
              surface={mode === 'glass' ? 'glass' : 'solid'}
              leftActions={
                <Tooltip label={t('sendHint')}>
                  <Kbd size="xs">↵</Kbd>
                </Tooltip>
              }
            />
          </Box>
        )}
      </WidgetPanel>
      {!win.minimized &&
        resizeHandles.map((h) => (
          <Box key={h.direction} data-resize={h.direction} style={h.style} onMouseDown={(e) => onResizeHandleDown(h.direction, e)} />
        ))}
    </Box>
  );
}
