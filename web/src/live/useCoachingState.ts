// The live coaching state of one mounted view, fed by stream handlers.
import { useMemo, useRef, useState } from 'react';
import { initialCoachingState, reduceCoaching, type CoachingAction, type CoachingState } from './coachingState';
import type { CoachingHandlers } from './types';

export interface LiveCoaching {
  turns: CoachingState['turns'];
  pendingAnchorSeqs: CoachingState['pendingAnchorSeqs'];
  streamingHint: CoachingState['streamingHint'];
  buyers: CoachingState['buyers'];
}

export function useCoachingState(): { coaching: LiveCoaching; handlers: CoachingHandlers } {
  const [state, setState] = useState<CoachingState>(initialCoachingState);
  // Events that arrive before the next render build on each other, not on the rendered state.
  const current = useRef(state);

  const handlers = useMemo<CoachingHandlers>(() => {
    const apply = (action: CoachingAction) => {
      const step = reduceCoaching(current.current, action);
      for (const [label, details] of step.logs) console.log(label, details);
      if (step.state === current.current) return;
      current.current = step.state;
      setState(step.state);
    };
    return {
      onPending: (payload) => apply({ type: 'pending', payload }),
      onDelta: (payload) => apply({ type: 'delta', payload, now: new Date().toISOString() }),
      onTurn: (payload) => apply({ type: 'turn', payload }),
      onInterrupted: (payload) => apply({ type: 'interrupted', payload }),
      onBuyers: (payload) => apply({ type: 'buyers', payload }),
    };
  }, []);

  const { turns, pendingAnchorSeqs, streamingHint, buyers } = state;
  const coaching = useMemo(
    () => ({ turns, pendingAnchorSeqs, streamingHint, buyers }),
    [turns, pendingAnchorSeqs, streamingHint, buyers],
  );
  return { coaching, handlers };
}
