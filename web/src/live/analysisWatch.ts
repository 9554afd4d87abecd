// Which meeting's coaching stream the main window keeps open until its analysis is ready.

export interface AnalysisWatch {
  watched: string | null;
  /** Meetings whose analysis has been announced; never watched again. */
  announced: ReadonlySet<string>;
}

export const initialAnalysisWatch: AnalysisWatch = { watched: null, announced: new Set() };

/** A new active meeting becomes the watched one; a meeting going away changes nothing. */
export function watchActive(state: AnalysisWatch, activeId: string | null | undefined): AnalysisWatch {
  if (!activeId || activeId === state.watched || state.announced.has(activeId)) return state;
  return { ...state, watched: activeId };
}

/** "analysis.ready": the named meeting (or the watched one) is announced, and the watch ends. */
export function analysisReady(state: AnalysisWatch, payload: unknown): AnalysisWatch {
  if (!payload || typeof payload !== 'object') return state;
  const named = (payload as { calendarEventId?: unknown }).calendarEventId;
  const id = typeof named === 'string' ? named : state.watched;
  if (!id || state.announced.has(id)) return state;
  return { watched: null, announced: new Set(state.announced).add(id) };
}
