// What the widget shows of a meeting: the latest tip, the user's own questions, the
// session's state, and the unread count of the pill.
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';
import { useNavigate } from 'react-router';
import { apiFetch, apiPath } from '../api';
import type { CoachingTurn, StreamingHint } from '../live';
import { readAskReply, useActiveSession, useSessionContext } from '../meetings';
import { emit, listen } from '../platform/events';
import { WIDGET_NAVIGATE_EVENT, WIDGET_READY_EVENT } from './openWidgetWindow';

export interface WidgetAsk {
  id: string;
  message: string;
  hint: string | null;
  interrupted: boolean;
  createdAt: string;
}

export type WidgetFeedEntry = { kind: 'hint'; turn: CoachingTurn } | { kind: 'ask'; item: WidgetAsk };

// ---------------------------------------------------------------- tips and the feed

const timeOf = (t: CoachingTurn) => {
  const ms = Date.parse(t.createdAt);
  return Number.isNaN(ms) ? 0 : ms;
};

/** Live auto tips, then the history's not already live, oldest first (ties keep that order). */
export function autoTips(turns: readonly CoachingTurn[], historyTurns: readonly CoachingTurn[]): CoachingTurn[] {
  const live = turns.filter((t) => t.source === 'auto');
  const liveIds = new Set(turns.map((t) => t.id));
  const fromHistory = historyTurns.filter((t) => t.source === 'auto' && !liveIds.has(t.id));
  return [...live, ...fromHistory]
    .map((turn, i) => ({ turn, i, at: timeOf(turn) }))
    .sort((a, b) => a.at - b.at || a.i - b.i)
    .map((e) => e.turn);
}

export function buildWidgetFeed(tips: CoachingTurn[], asks: WidgetAsk[]): WidgetFeedEntry[] {
  return [
    ...tips.filter((t) => t.transcriptAnchorSeq == null).map((turn) => ({ kind: 'hint' as const, turn })),
    ...asks.map((item) => ({ kind: 'ask' as const, item })),
  ];
}

export interface LatestHint {
  hint: string;
  createdAt: string;
}

export function useWidgetFeed({
  turns,
  historyTurns,
  streamingHint,
  pendingAnchorSeqs,
  asks,
}: {
  turns: readonly CoachingTurn[];
  historyTurns: readonly CoachingTurn[];
  streamingHint: StreamingHint | null;
  pendingAnchorSeqs: ReadonlySet<number>;
  asks: WidgetAsk[];
}) {
  const tips = useMemo(() => autoTips(turns, historyTurns), [turns, historyTurns]);
  const latestHint: LatestHint | null = streamingHint ?? tips[tips.length - 1] ?? null;
  const isGeneratingNewHint = pendingAnchorSeqs.size > 0 && !streamingHint;
  const feed = useMemo(() => buildWidgetFeed(tips, asks), [tips, asks]);
  const scrollViewportRef = useRef<HTMLDivElement | null>(null);
  const lastLength = useRef(feed.length);
  useLayoutEffect(() => {
    if (feed.length === lastLength.current) return;
    lastLength.current = feed.length;
    const el = scrollViewportRef.current;
    if (el) el.scrollTop = el.scrollHeight;
  }, [feed.length]);
  return { feed, latestHint, isGeneratingNewHint, scrollViewportRef };
}

// ---------------------------------------------------------------- asks

export function useWidgetAsks({
  calendarEventId,
  accessToken,
  orgId,
}: {
  calendarEventId: string;
  accessToken: string | null;
  orgId: string | null;
}) {
  const [asks, setAsks] = useState<WidgetAsk[]>([]);
  const [isPostingAsk, setPosting] = useState(false);
  const posting = useRef(false);
  const latest = useRef({ calendarEventId, accessToken, orgId });
  latest.current = { calendarEventId, accessToken, orgId };

  const submitAsk = useCallback(async (message: string) => {
    const { calendarEventId: id, accessToken: token, orgId: org } = latest.current;
    if (!token || !org || !id || posting.current) return;
    posting.current = true;
    setPosting(true);
    const now = Date.now();
    const askId = `ask-optimistic-${now}`;
    setAsks((list) => [...list, { id: askId, message, hint: null, interrupted: false, createdAt: new Date(now).toISOString() }]);
    const settle = (hint: string | null, interrupted: boolean) =>
      setAsks((list) => list.map((a) => (a.id === askId ? { ...a, hint, interrupted } : a)));
    try {
      const res = await apiFetch(apiPath`/live-session/${id}/coaching/ask`, token, {
        method: 'POST',
        body: JSON.stringify({ organizationId: org, message }),
      });
      const { hint } = readAskReply(await res.json());
      settle(hint ?? null, !hint);
    } catch {
      // apiFetch has reported a failed request; an answer that is not JSON lands here too.
      settle(null, true);
    } finally {
      posting.current = false;
      setPosting(false);
    }
  }, []);

  return { asks, isPostingAsk, submitAsk };
}

// ---------------------------------------------------------------- the session's state

export function useWidgetSession({
  calendarEventId,
  accessToken,
  orgId,
  enabled,
}: {
  calendarEventId: string;
  accessToken: string;
  orgId: string;
  enabled: boolean;
}) {
  const sessionContext = useSessionContext(calendarEventId, accessToken, orgId, enabled).data ?? null;
  const active = useActiveSession(accessToken, orgId, enabled).data;
  const [ended, setEnded] = useState(false);
  const seenActive = useRef(false);
  const markEnded = useCallback(() => setEnded(true), []);
  useEffect(() => {
    if (ended || active === undefined) return;
    if (active.active?.calendarEventId === calendarEventId) seenActive.current = true;
    else if (seenActive.current) setEnded(true);
  }, [active, ended, calendarEventId]);
  return { markEnded, sessionContext, sessionEnded: !!sessionContext?.endedAt || ended };
}

// ---------------------------------------------------------------- pill, navigation, ready

export function useUnreadCount(turnCount: number, minimized: boolean) {
  const [unreadCount, setUnread] = useState(0);
  const previous = useRef(turnCount);
  useEffect(() => {
    const grown = turnCount - previous.current;
    previous.current = turnCount;
    if (minimized && grown > 0) setUnread((n) => n + grown);
    // Only a change of the number counts, not of the minimised flag.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [turnCount]);
  const clearUnread = useCallback(() => setUnread(0), []);
  return { unreadCount, clearUnread };
}

/** Follows "widget:navigate" to another meeting (a new history entry). */
export function useWidgetNavigation(): void {
  const navigate = useNavigate();
  useEffect(() => {
    let mounted = true;
    let off: (() => void) | null = null;
    listen<{ calendarEventId?: unknown }>(WIDGET_NAVIGATE_EVENT, (e) => {
      const id = e.payload?.calendarEventId;
      if (typeof id === 'string' && id !== '') void navigate(`/widget/${encodeURIComponent(id)}`);
    })
      .then((unlisten) => {
        if (mounted) off = unlisten;
        else unlisten();
      })
      .catch(() => {});
    return () => {
      mounted = false;
      off?.();
    };
  }, [navigate]);
}

/** Sends "widget:ready" after the first frame of this mount. */
export function useWidgetReadySignal(): void {
  useEffect(() => {
    const frame = requestAnimationFrame(() => {
      void emit(WIDGET_READY_EVENT).catch(() => {});
    });
    return () => cancelAnimationFrame(frame);
  }, []);
}
