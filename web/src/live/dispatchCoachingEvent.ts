// Routes one coaching stream event to its handler by name.
import type { CoachingHandlers, SseMessage } from './types';

const HANDLER_OF: Record<string, keyof CoachingHandlers> = {
  'coaching.pending': 'onPending',
  'coaching.delta': 'onDelta',
  'coaching.turn': 'onTurn',
  'coaching.interrupted': 'onInterrupted',
  'coaching.buyers': 'onBuyers',
  'session.ended': 'onSessionEnded',
  'analysis.ready': 'onAnalysisReady',
};

export function dispatchCoachingEvent(
  message: SseMessage,
  handlers: CoachingHandlers,
  onName?: (name: string) => void,
): void {
  if (!Object.hasOwn(HANDLER_OF, message.event)) return;
  const key = HANDLER_OF[message.event];
  if (message.event !== 'coaching.delta') onName?.(message.event);
  const handler = handlers[key] as ((payload: unknown) => void) | undefined;
  if (!handler) return;
  try {
    handler(JSON.parse(message.data));
  } catch {
    // Bad payloads and failing handlers are skipped; the stream goes on.
  }
}
