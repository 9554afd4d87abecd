// Questions to the coach about one meeting: shown at once, replaced by the answer.
import { useCallback, useRef, useState } from 'react';
import { apiFetch } from '../api';
import { apiPath } from '../api';
import type { CoachingTurn } from '../live';
import { readAskReply } from './types';

/** The hint of a question not yet answered; chat views render it as a streaming bubble. */
export const PENDING_HINT = '...';

export function useAskCoach(calendarEventId: string, accessToken: string, orgId: string, noResponseLabel: string) {
  const [localTurns, setLocalTurns] = useState<CoachingTurn[]>([]);
  const [inFlight, setInFlight] = useState(0);
  const latest = useRef({ calendarEventId, accessToken, orgId, noResponseLabel });
  latest.current = { calendarEventId, accessToken, orgId, noResponseLabel };
  const lastId = useRef(0);

  const ask = useCallback(async (message: string): Promise<void> => {
    const { calendarEventId: id, accessToken: token, orgId: org, noResponseLabel: fallback } = latest.current;
    // Two questions in the same millisecond still get distinct ids.
    const ms = Math.max(Date.now(), lastId.current + 1);
    lastId.current = ms;
    const localId = `local_${ms}`;
    const turn: CoachingTurn = { id: localId, hint: PENDING_HINT, source: 'ask', message, createdAt: new Date().toISOString(), transcriptAnchorSeq: null };
    setInFlight((n) => n + 1);
    setLocalTurns((list) => [turn, ...list]);
    try {
      const res = await apiFetch(apiPath`/live-session/${id}/coaching/ask`, token, {
        method: 'POST',
        body: JSON.stringify({ message, organizationId: org }),
      });
      const reply = readAskReply(await res.json());
      setLocalTurns((list) =>
        list.map((t) =>
          t.id === localId
            ? { ...t, id: reply.askId ? `ask-${reply.askId}` : localId, hint: reply.hint ?? fallback, askId: reply.askId }
            : t,
        ),
      );
    } catch {
      // apiFetch has reported it; the question leaves the thread.
      setLocalTurns((list) => list.filter((t) => t.id !== localId));
    } finally {
      setInFlight((n) => n - 1);
    }
  }, []);

  return { localTurns, isPosting: inFlight > 0, ask };
}
