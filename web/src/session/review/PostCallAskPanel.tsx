// Questions to Zuvo about a finished meeting: the questions asked so far and a composer.
import { useCallback, useMemo, useState } from 'react';
import { useScopedTranslation } from '../../i18n';
import { useCoachingHistory, type CoachingTurn } from '../../live';
import { PENDING_HINT, useAskCoach } from '../../meetings';
import { ChatThread, CoachMessage } from '../../ui';

/** History questions, then this panel's own that the history does not hold yet, oldest first. */
export function mergeAskTurns(history: readonly CoachingTurn[], local: readonly CoachingTurn[]): CoachingTurn[] {
  const asked = history.filter((t) => t.source === 'ask');
  const ids = new Set(asked.map((t) => t.id));
  const merged = [...asked, ...local.filter((t) => !ids.has(t.id))];
  return merged.sort((a, b) => (a.createdAt < b.createdAt ? -1 : a.createdAt > b.createdAt ? 1 : 0));
}

const ms = (iso: string) => {
  const t = Date.parse(iso);
  return Number.isNaN(t) ? null : t;
};

function renderTurn(turn: CoachingTurn) {
  const pending = turn.hint === PENDING_HINT;
  return (
    <div key={turn.id} style={{ display: 'flex', flexDirection: 'column' }} data-testid="ask-turn">
      {turn.message && <CoachMessage role="user" content={turn.message} narrowLayout maxWidth={99999} createdAt={ms(turn.createdAt)} />}
      {pending ? (
        <CoachMessage role="assistant" content="" isStreaming />
      ) : (
        <CoachMessage role="assistant" content={turn.hint} createdAt={ms(turn.createdAt)} maxWidth={99999} />
      )}
    </div>
  );
}

export function PostCallAskPanel({ calendarEventId, accessToken, orgId }: { calendarEventId: string; accessToken: string; orgId: string }) {
  const t = useScopedTranslation('liveSession.postCall.ask');
  const [value, setValue] = useState('');
  const history = useCoachingHistory({ calendarEventId, accessToken, orgId });
  const { localTurns, isPosting, ask } = useAskCoach(calendarEventId, accessToken, orgId, t('failed'));
  const turns = useMemo(() => mergeAskTurns(history.historyTurns, localTurns), [history.historyTurns, localTurns]);
  const { refetch } = history;
  const submit = useCallback(async () => {
    const message = value.trim();
    if (!message || isPosting) return;
    setValue('');
    await ask(message);
    refetch();
  }, [value, isPosting, ask, refetch]);
  return (
    <div style={{ height: '100%', minHeight: 0 }} data-testid="post-call-ask">
      <ChatThread
        turns={turns}
        renderTurn={renderTurn}
        isHistoryLoading={history.isLoading}
        composerValue={value}
        onComposerChange={setValue}
        onSubmit={() => void submit()}
        disabled={isPosting}
        strings={{ emptyLine: t('empty'), composer: { placeholder: t('placeholder'), ariaLabel: t('ariaLabel'), submitAria: t('submitAria'), thread: '', hideThread: '' } }}
      />
    </div>
  );
}
