// The live coaching state as a pure function of the stream's events.
import type {
  Buyer,
  CoachingHistoryItem,
  CoachingSource,
  CoachingTurn,
  StreamingHint,
} from './types';

export interface CoachingState {
  /** Newest first. */
  turns: readonly CoachingTurn[];
  /** Anchors of announced tips not yet arrived or interrupted; -1 for a tip without anchor. */
  pendingAnchorSeqs: ReadonlySet<number>;
  streamingHint: StreamingHint | null;
  buyers: readonly Buyer[];
  takenIds: ReadonlySet<string>;
  /** Pieces of the tip being written since the last reset. */
  buffer: string;
}

export type CoachingAction =
  | { type: 'pending'; payload: unknown }
  | { type: 'delta'; payload: unknown; now: string }
  | { type: 'turn'; payload: unknown }
  | { type: 'interrupted'; payload: unknown }
  | { type: 'buyers'; payload: unknown };

/** A console line: a label and an object. */
export type LogLine = [label: string, details: Record<string, unknown>];

export interface CoachingStep {
  state: CoachingState;
  logs: LogLine[];
}

export const initialCoachingState: CoachingState = {
  turns: [],
  pendingAnchorSeqs: new Set(),
  streamingHint: null,
  buyers: [],
  takenIds: new Set(),
  buffer: '',
};

type Fields = Record<string, unknown>;

function fields(payload: unknown): Fields | null {
  return payload && typeof payload === 'object' && !Array.isArray(payload) ? (payload as Fields) : null;
}

function anchorOf(p: Fields): number | null {
  const a = p.transcriptAnchorSeq;
  return typeof a === 'number' && Number.isFinite(a) ? a : null;
}

function optionalText(value: unknown): string | undefined {
  return typeof value === 'string' ? value : undefined;
}

function withSeq(set: ReadonlySet<number>, seq: number, present: boolean): ReadonlySet<number> {
  if (set.has(seq) === present) return set;
  const next = new Set(set);
  if (present) next.add(seq);
  else next.delete(seq);
  return next;
}

const LOG = '[coaching.desktop]';

/** Id of a live turn: answers by their question, tips by generation and anchor. */
export function liveTurnId(source: unknown, askId: string | undefined, generationId: unknown, anchor: number | null): string {
  if (source === 'ask' && askId) return `ask-${askId}`;
  return `auto-${generationId}-${anchor ?? 0}`;
}

/** Id of a history item; the same as the live turn's for an answered question. */
export function historyTurnId(item: Pick<CoachingHistoryItem, 'kind' | 'id' | 'askId' | 'createdAt'>): string {
  if (item.kind === 'auto.hint') return item.id ? item.id : `hist_${item.createdAt}`;
  return item.askId ? `ask-${item.askId}` : `hist_ask_${item.createdAt}`;
}

export function historyItemToTurn(item: CoachingHistoryItem): CoachingTurn {
  return {
    id: historyTurnId(item),
    hint: item.hint,
    source: item.kind === 'ask.answered' ? 'ask' : 'auto',
    askId: item.askId,
    message: item.message,
    transcriptAnchorSeq: item.transcriptAnchorSeq ?? null,
    createdAt: item.createdAt,
  };
}

/** The turns of a history reply, in its order; anything that is not a list of items gives none. */
export function historyTurns(reply: unknown): CoachingTurn[] {
  const items = fields(reply)?.items;
  if (!Array.isArray(items)) return [];
  return items.filter((item) => fields(item) !== null).map((item) => historyItemToTurn(item as CoachingHistoryItem));
}

export function reduceCoaching(state: CoachingState, action: CoachingAction): CoachingStep {
  const p = fields(action.payload);
  if (!p) return { state, logs: [] };
  const logs: LogLine[] = [];
  const anchor = anchorOf(p);

  switch (action.type) {
    case 'pending': {
      logs.push([`${LOG} PENDING`, { source: p.source, generationId: p.generationId, transcriptAnchorSeq: anchor }]);
      let next = state;
      if (p.source === 'auto') {
        logs.push([`${LOG} PENDING auto: resetting streaming state`, { bufferLen: state.buffer.length }]);
        next = { ...next, buffer: '', streamingHint: null };
      }
      next = { ...next, pendingAnchorSeqs: withSeq(next.pendingAnchorSeqs, anchor ?? -1, true) };
      return { state: next, logs };
    }

    case 'delta': {
      if (typeof p.delta !== 'string') return { state, logs };
      const buffer = state.buffer + p.delta;
      logs.push([
        `${LOG} DELTA`,
        {
          deltaLen: p.delta.length,
          bufferTotalLen: buffer.length,
          generationId: p.generationId,
          transcriptAnchorSeq: anchor,
          deltaPreview: p.delta.slice(0, 40),
        },
      ]);
      const streamingHint: StreamingHint = {
        kind: 'auto.hint',
        id: `streaming-${p.generationId}`,
        hint: buffer,
        createdAt: action.now,
        generationId: p.generationId as number,
        transcriptAnchorSeq: anchor,
      };
      return { state: { ...state, buffer, streamingHint }, logs };
    }

    case 'turn': {
      // A turn without its text is refused whole.
      if (typeof p.suggestionText !== 'string') return { state, logs };
      const askId = optionalText(p.askId);
      logs.push([
        `${LOG} TURN`,
        {
          source: p.source,
          generationId: p.generationId,
          askId,
          transcriptAnchorSeq: anchor,
          hintLen: p.suggestionText.length,
          hintPreview: p.suggestionText.slice(0, 60),
        },
      ]);
      let next = state;
      if (p.source === 'auto') {
        logs.push([`${LOG} TURN auto: keep streaming hint visible`, { bufferLen: state.buffer.length }]);
        next = { ...next, buffer: '' };
      }
      const id = liveTurnId(p.source, askId, p.generationId, anchor);
      if (next.takenIds.has(id)) return { state: next, logs };
      const turn: CoachingTurn = {
        id,
        hint: p.suggestionText,
        source: p.source as CoachingSource,
        askId,
        message: optionalText(p.message),
        transcriptAnchorSeq: anchor,
        createdAt: p.createdAt as string,
      };
      const turns = [turn, ...next.turns];
      logs.push([`${LOG} TURN: adding to turns state`, { id, turnsBefore: next.turns.length, turnsAfter: turns.length }]);
      next = {
        ...next,
        turns,
        takenIds: new Set(next.takenIds).add(id),
        pendingAnchorSeqs: withSeq(next.pendingAnchorSeqs, anchor ?? -1, false),
      };
      return { state: next, logs };
    }

    case 'interrupted': {
      const askId = optionalText(p.askId);
      logs.push([
        `${LOG} INTERRUPTED`,
        { reason: p.reason, askId, generationId: p.generationId, transcriptAnchorSeq: anchor },
      ]);
      let next = state;
      if (!askId) {
        logs.push([
          `${LOG} INTERRUPTED auto: clearing streaming state`,
          { bufferLen: state.buffer.length, streamingHintPresent: state.streamingHint ? 'yes' : 'no' },
        ]);
        next = { ...next, buffer: '', streamingHint: null };
      }
      if (anchor !== null) next = { ...next, pendingAnchorSeqs: withSeq(next.pendingAnchorSeqs, anchor, false) };
      return { state: next, logs };
    }

    case 'buyers': {
      if (!Array.isArray(p.buyers)) return { state, logs };
      const buyers = p.buyers.filter((b): b is Buyer => fields(b) !== null);
      return { state: { ...state, buyers }, logs };
    }
  }
}
