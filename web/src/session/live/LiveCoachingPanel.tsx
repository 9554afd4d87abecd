// The live tab: transcript with inline tips, and the dock for tips and questions.
import { useCallback, useMemo, useState } from 'react';
import type { CoachingTurn, StreamingHint, TranscriptChunk } from '../../live';
import { useAskCoach } from '../../meetings';
import { useScopedTranslation } from '../../i18n';
import { twoDigits } from '../clock';
import { SectionHeading, ToneDot } from '../review';
import { askThread, type AutoTip } from '../tips';
import { CoachDock } from './CoachDock';
import { LiveTranscriptView, type JumpTarget } from './LiveTranscriptView';
import { useDockInset } from './useDockInset';
import { useTipNavigator } from './useTipNavigator';
import './live.css';

/** The composer keeps at most this many characters. */
export const COMPOSER_MAX = 2_000;
const DOCK_BOTTOM = 12;

export interface LiveCoachingPanelProps {
  chunks: readonly TranscriptChunk[];
  autoHints: readonly AutoTip[];
  pendingAutoAnchorSeqs: ReadonlySet<number>;
  repSpeakerId: string | null;
  transcriptLoading: boolean;
  isLive: boolean;
  turns: readonly CoachingTurn[];
  streamingHint: StreamingHint | null;
  calendarEventId: string;
  accessToken: string;
  orgId: string;
  initialAnchorSeq: number | null;
  onAnchorChange: (seq: number | null) => void;
}

export function LiveCoachingPanel(props: LiveCoachingPanelProps) {
  const { chunks, autoHints, pendingAutoAnchorSeqs, repSpeakerId, transcriptLoading, isLive, turns, streamingHint } = props;
  const t = useScopedTranslation('liveSession');
  const nav = useTipNavigator(autoHints);
  const { ref: dockRef, dockHeight, inset } = useDockInset();
  const { localTurns, isPosting, ask } = useAskCoach(props.calendarEventId, props.accessToken, props.orgId, t('coaching.panel.noResponse'));
  const [threadOpen, setThreadOpen] = useState(false);
  const [composer, setComposer] = useState('');
  const [jumpTarget, setJumpTarget] = useState<JumpTarget | null>(null);

  const shownTip = streamingHint ?? nav.current;
  const thread = useMemo(() => askThread(localTurns, turns), [localTurns, turns]);

  const setComposerText = useCallback((v: string) => setComposer(v.slice(0, COMPOSER_MAX)), []);
  const { focusTip } = nav;
  const onAskAbout = useCallback(
    (tip: AutoTip) => {
      focusTip(tip.id);
      setComposerText(t('dock.askAboutPrefill', { hint: tip.hint }));
    },
    [focusTip, setComposerText, t],
  );
  const submit = useCallback(() => {
    const text = composer.trim();
    if (!text || isPosting) return;
    setComposer('');
    setThreadOpen(true);
    void ask(text);
  }, [composer, isPosting, ask]);
  const toggleThread = useCallback(() => setThreadOpen((o) => !o), []);
  const jumpToMoment = useCallback((seq: number) => setJumpTarget((j) => ({ seq, nonce: (j?.nonce ?? 0) + 1 })), []);
  const { position, total, isLatest, canGoPrev, canGoNext, goPrev, goNext } = nav;
  const navigation = useMemo(
    () => ({ position, total, isLatest, canGoPrev, canGoNext, goPrev, goNext }),
    [position, total, isLatest, canGoPrev, canGoNext, goPrev, goNext],
  );

  return (
    <div style={{ position: 'relative', display: 'flex', flexDirection: 'column', height: '100%', minHeight: 0 }} data-testid="live-coaching-panel">
      <div style={{ display: 'flex', alignItems: 'center', gap: 10, padding: '12px 24px', borderBottom: '1px solid var(--mantine-color-default-border)' }}>
        <ToneDot tone="neutral" />
        <SectionHeading>{t('transcript.railLabel')}</SectionHeading>
        <span style={{ marginLeft: 'auto', fontFamily: 'var(--mantine-font-family-monospace)', fontSize: 12, color: 'var(--mantine-color-dimmed)' }} data-testid="tip-count">
          {twoDigits(autoHints.length)}
        </span>
      </div>
      <LiveTranscriptView
        chunks={chunks}
        autoHints={autoHints}
        pendingAutoAnchorSeqs={pendingAutoAnchorSeqs}
        repSpeakerId={repSpeakerId}
        transcriptLoading={transcriptLoading}
        isLive={isLive}
        selectedTipId={shownTip?.id ?? null}
        onTipFocus={nav.focusTip}
        onAskAbout={onAskAbout}
        initialAnchorSeq={props.initialAnchorSeq}
        onAnchorChange={props.onAnchorChange}
        jumpTarget={jumpTarget}
        dockHeight={dockHeight}
        dockInset={inset}
        dockBottom={DOCK_BOTTOM}
      />
      <div style={{ position: 'absolute', left: 16, right: 16, bottom: DOCK_BOTTOM }}>
        <CoachDock
          dockRef={dockRef}
          thread={thread}
          threadOpen={threadOpen}
          onToggleThread={toggleThread}
          shownTip={shownTip}
          navigation={navigation}
          onJumpToMoment={jumpToMoment}
          composerValue={composer}
          onComposerChange={setComposerText}
          onSubmit={submit}
          isPosting={isPosting}
        />
      </div>
    </div>
  );
}
