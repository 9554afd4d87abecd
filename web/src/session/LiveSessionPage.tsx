// The main window's page of one meeting: live transcript and coaching, analysis, summary.
import { lazy, Suspense, useCallback, useEffect, useMemo, useReducer, useRef, useState } from 'react';
import { Center, Loader } from '@mantine/core';
import { useLocation, useNavigate, useParams, useSearchParams } from 'react-router';
import { useTrackOnce } from '../api';
import { authStore } from '../auth';
import { useCoachingHistory, useLiveCoaching, useLiveTranscript } from '../live';
import { activeSessionStore } from '../meetings';
import { useActiveSession, useSessionContext } from '../meetings';
import { useScopedTranslation } from '../i18n';
import { SessionContextPanel } from './context/SessionContextPanel';
import { LiveCoachingPanel } from './live/LiveCoachingPanel';
import { LiveSessionHeader } from './LiveSessionHeader';
import { hideLive as hidesLive, initialMeetingState, meetingReducer, readNavigationState, statusKind } from './meetingState';
import { paramFromTab, shownTab, tabFromParam, type PageTab } from './tabs';
import { autoTips, threadTurns, unsetContextCount } from './tips';
import './live/live.css';

// The review and the summary load with their tab, so that other pages do not pay for them.
const PostCallTab = lazy(() => import('./review/PostCallTab'));
const SummaryTab = lazy(() => import('./summary/SummaryTab'));

const tabLoader = (
  <Center h="100%" data-testid="tab-loading">
    <Loader size="sm" />
  </Center>
);

export function LiveSessionPage() {
  const { calendarEventId = '' } = useParams();
  const location = useLocation();
  const navigate = useNavigate();
  const [searchParams] = useSearchParams();
  const token = authStore((s) => s.accessToken) ?? '';
  const orgId = authStore((s) => s.orgId) ?? '';
  const storeTitle = activeSessionStore((s) => s.sessionTitle);
  const t = useScopedTranslation('liveSession');

  const ready = !!calendarEventId && !!token && !!orgId;
  const [nav] = useState(() => readNavigationState(location.state));
  const [meeting, dispatch] = useReducer(meetingReducer, nav, initialMeetingState);
  const [contextOpen, setContextOpen] = useState(false);
  // The transcript line to restore when the live tab is shown again.
  const transcriptAnchor = useRef<number | null>(null);

  useTrackOnce('desktop_live_session_started', { calendarEventId }, !!calendarEventId);
  const history = useCoachingHistory({ calendarEventId, accessToken: token, orgId, enabled: ready });
  const refetchHistory = useRef(history.refetch);
  refetchHistory.current = history.refetch;
  const live = useLiveCoaching({
    calendarEventId,
    accessToken: token,
    orgId,
    onReconnect: () => refetchHistory.current(),
    onSessionEnded: () => dispatch({ type: 'sessionEnded', now: Date.now() }),
  });
  const transcript = useLiveTranscript({ calendarEventId, accessToken: token, orgId });
  const context = useSessionContext(calendarEventId, token, orgId, ready);
  const active = useActiveSession(token, orgId, ready);

  useEffect(() => {
    if (context.data) dispatch({ type: 'context', context: context.data, now: Date.now() });
  }, [context.data]);
  useEffect(() => {
    if (active.data) dispatch({ type: 'active', reply: active.data, calendarEventId, now: Date.now() });
  }, [active.data, calendarEventId]);

  const autoHints = useMemo(() => autoTips(live.turns, history.historyTurns), [live.turns, history.historyTurns]);
  const turns = useMemo(() => threadTurns(live.turns, history.historyTurns), [live.turns, history.historyTurns]);

  const selectTab = useCallback(
    (tab: PageTab) => {
      const params = new URLSearchParams(location.search);
      params.set('tab', paramFromTab(tab));
      navigate({ pathname: location.pathname, search: `?${params.toString()}` }, { replace: true, state: location.state });
    },
    [location, navigate],
  );
  const back = useCallback(() => navigate('/sessions'), [navigate]);
  const toggleContext = useCallback(() => setContextOpen((o) => !o), []);
  const hideContext = useCallback(() => setContextOpen(false), []);
  const onAnchorChange = useCallback((seq: number | null) => {
    transcriptAnchor.current = seq;
  }, []);

  if (!calendarEventId || !token) {
    return (
      <Center h="100%" data-testid="live-session-loading">
        <Loader size="sm" />
      </Center>
    );
  }

  const hideLive = hidesLive(meeting);
  const knowsStatus = !!nav?.botStatus || context.data !== undefined || context.isError;
  const mainTab = shownTab(tabFromParam(searchParams.get('tab')), hideLive);
  const isLive = meeting.botStatus === 'recording' || meeting.botStatus === 'joined';
  const title = meeting.title || storeTitle || t('defaultSessionTitle');


  let content;
  if (mainTab === 'summary') {
    content = (
      <Suspense fallback={tabLoader}>
        <SummaryTab calendarEventId={calendarEventId} accessToken={token} orgId={orgId} />
      </Suspense>
    );
  } else if (mainTab === 'postCall') {
    content = (
      <Suspense fallback={tabLoader}>
        <PostCallTab
          calendarEventId={calendarEventId}
          accessToken={token}
          orgId={orgId}
          transcript={transcript.chunks}
          transcriptLoading={transcript.chunks.length === 0 && transcript.status === 'connecting'}
          repSpeakerId={meeting.repSpeakerId}
        />
      </Suspense>
    );
  } else if (!knowsStatus) {
    content = (
      <Center h="100%" data-testid="live-content-loading">
        <Loader size="sm" />
      </Center>
    );
  } else {
    content = (
      <div style={{ position: 'relative', height: '100%' }}>
        {contextOpen && (
          <div style={{ position: 'absolute', top: 8, left: 16, right: 16, zIndex: 5 }}>
            <SessionContextPanel callType={meeting.callType} methodology={meeting.methodology} buyers={live.buyers} onHide={hideContext} />
          </div>
        )}
        <LiveCoachingPanel
          chunks={transcript.chunks}
          autoHints={autoHints}
          pendingAutoAnchorSeqs={live.pendingAnchorSeqs}
          repSpeakerId={meeting.repSpeakerId}
          transcriptLoading={transcript.chunks.length === 0 && transcript.status === 'connecting'}
          isLive={isLive}
          turns={turns}
          streamingHint={live.streamingHint}
          calendarEventId={calendarEventId}
          accessToken={token}
          orgId={orgId}
          initialAnchorSeq={transcriptAnchor.current}
          onAnchorChange={onAnchorChange}
        />
      </div>
    );
  }

  return (
    <div style={{ display: 'flex', flexDirection: 'column', height: '100%', minHeight: 0 }} data-testid="live-session-page">
      <LiveSessionHeader
        title={title}
        tab={mainTab}
        showLiveTab={knowsStatus && !hideLive}
        onTabChange={selectTab}
        onBack={back}
        botStatus={meeting.botStatus}
        status={statusKind(meeting)}
        startedAt={meeting.startedAt}
        endedAtMs={meeting.endedAtMs}
        unsetCount={unsetContextCount(meeting.callType, meeting.methodology)}
        contextOpen={contextOpen}
        onToggleContext={toggleContext}
      />
      <div style={{ flex: 1, minHeight: 0, position: 'relative' }}>{content}</div>
    </div>
  );
}
