// The coaching stream of one meeting, routed into the caller's handlers.
import { dispatchCoachingEvent } from './dispatchCoachingEvent';
import { useStreamLoop } from './useStreamLoop';
import type { CoachingHandlers, StreamHookOptions } from './types';

export interface CoachingStreamHandlers extends CoachingHandlers {
  onReconnect?: () => void;
}

export function useCoachingStream(options: StreamHookOptions, handlers: CoachingStreamHandlers): void {
  const tag = `coaching/${options.calendarEventId.slice(0, 8)}`;
  useStreamLoop('coaching', options, {
    onMessage: (message) =>
      dispatchCoachingEvent(message, handlers, (name) => console.log(`[sse:coaching] event=${name} tag=${tag}`)),
    onReconnect: () => handlers.onReconnect?.(),
  });
}
