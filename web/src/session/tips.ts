// Which coaching turns the live tab shows, and where.

/** The members of a coaching turn that the live tab reads. */
export interface TurnLike {
  id: string;
  hint: string;
  source: 'auto' | 'ask' | string;
  askId?: string;
  message?: string;
  transcriptAnchorSeq: number | null;
  createdAt: string;
}

/** An automatic tip anchored to a transcript line. */
export interface AutoTip {
  kind: 'auto.hint';
  id: string;
  hint: string;
  transcriptAnchorSeq: number;
  createdAt: string;
  generationId: number;
}

const time = (iso: string): number => {
  const t = Date.parse(iso);
  return Number.isNaN(t) ? 0 : t;
};

const isAnchoredAuto = (t: TurnLike): boolean =>
  t.source === 'auto' && t.transcriptAnchorSeq !== null && t.transcriptAnchorSeq !== undefined && !!t.hint;

/** Live auto tips plus history ones not already live, oldest first. */
export function autoTips(live: readonly TurnLike[], history: readonly TurnLike[]): AutoTip[] {
  const liveAuto = live.filter(isAnchoredAuto);
  const liveIds = new Set(liveAuto.map((t) => t.id));
  const all = [...liveAuto, ...history.filter((t) => isAnchoredAuto(t) && !liveIds.has(t.id))];
  return all
    .map((t) => ({
      kind: 'auto.hint' as const,
      id: t.id,
      hint: t.hint,
      transcriptAnchorSeq: t.transcriptAnchorSeq as number,
      createdAt: t.createdAt,
      generationId: 0,
    }))
    .sort((a, b) => time(a.createdAt) - time(b.createdAt));
}

/** All live turns, then the history turns that are not live. */
export function threadTurns<T extends TurnLike>(live: readonly T[], history: readonly T[]): T[] {
  const ids = new Set(live.map((t) => t.id));
  return [...live, ...history.filter((t) => !ids.has(t.id))];
}

/** The ask thread: local questions not yet known, then the turns; answers only, oldest on top. */
export function askThread<T extends TurnLike>(local: readonly T[], turns: readonly T[]): T[] {
  const ids = new Set(turns.map((t) => t.id));
  return [...local.filter((t) => !ids.has(t.id)), ...turns]
    .filter((t) => t.source === 'ask')
    .sort((a, b) => time(a.createdAt) - time(b.createdAt));
}

/** Tips by the line they belong to; of two on one line the later in the list wins. */
export function tipsByAnchor(tips: readonly AutoTip[]): Map<number, AutoTip> {
  const map = new Map<number, AutoTip>();
  for (const t of tips) map.set(t.transcriptAnchorSeq, t);
  return map;
}

export const isBlank = (v: string | null | undefined): boolean => !v || !v.trim();

export function unsetContextCount(callType: string | null | undefined, methodology: string | null | undefined): number {
  return (isBlank(callType) ? 1 : 0) + (isBlank(methodology) ? 1 : 0);
}

export function compatibilityColor(score: number): 'teal' | 'yellow' | 'red' {
  if (score >= 70) return 'teal';
  if (score >= 40) return 'yellow';
  return 'red';
}

/** Fixed English, like the rest of the buyer chip's tooltip. */
export function compatibilityTooltip(score: number, level?: string | null): string {
  return level ? `Compatibility ${score}/100 · ${level}` : `Compatibility ${score}/100`;
}
