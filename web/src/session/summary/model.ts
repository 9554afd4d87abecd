// The call summary's blocks, sections, plain text and section layout.
import type { ActionItem, CallSummary, SummaryObjection } from '../review/types';
import type { Tone } from '../review/tone';

export type SummaryBlock =
  | { kind: 'overview'; text: string }
  | { kind: 'keyTakeaways'; items: string[] }
  | { kind: 'actionItems'; items: ActionItem[] }
  | { kind: 'customSection'; title: string; items: string[] }
  | { kind: 'objections'; items: SummaryObjection[] }
  | { kind: 'buyingSignals'; items: string[] }
  | { kind: 'unansweredQuestions'; items: string[] }
  | { kind: 'risks'; items: string[] };

export type SummaryRow =
  | { kind: 'text'; text: string }
  | { kind: 'owned'; text: string; owner: string | null }
  | { kind: 'handled'; title: string; text: string; handling: string | null };

export interface SummarySection {
  key: string;
  label: string;
  tone: Tone;
  rows: SummaryRow[];
}

export type SectionLabelKey =
  | 'actionItems'
  | 'nextSteps'
  | 'keyTakeaways'
  | 'buyingSignals'
  | 'objections'
  | 'risks'
  | 'unansweredQuestions';
export type SectionLabels = Record<SectionLabelKey, string>;

export interface SummaryTexts {
  labels: SectionLabels;
  callSummary: string;
  handlingLabel: string;
}

const DROPPED_TITLES = new Set(['action items', 'call summary']);

export function buildSummaryBlocks(summary: CallSummary): SummaryBlock[] {
  const blocks: SummaryBlock[] = [];
  const { recap, intelligence } = summary;
  if (recap) {
    const overview = (recap.overview ?? '').trim();
    if (overview) blocks.push({ kind: 'overview', text: overview });
    if (recap.keyTakeaways?.length) blocks.push({ kind: 'keyTakeaways', items: recap.keyTakeaways });
    if (recap.actionItems?.length) blocks.push({ kind: 'actionItems', items: recap.actionItems });
  }
  if (intelligence) {
    for (const s of intelligence.sections ?? []) {
      if (!s.items?.length || DROPPED_TITLES.has(s.title.trim().toLowerCase())) continue;
      blocks.push({ kind: 'customSection', title: s.title, items: s.items });
    }
    if (intelligence.objections?.length) blocks.push({ kind: 'objections', items: intelligence.objections });
    if (intelligence.buyingSignals?.length) blocks.push({ kind: 'buyingSignals', items: intelligence.buyingSignals });
    if (intelligence.unansweredQuestions?.length) blocks.push({ kind: 'unansweredQuestions', items: intelligence.unansweredQuestions });
    if (intelligence.risks?.length) blocks.push({ kind: 'risks', items: intelligence.risks });
  }
  return blocks;
}

export function summaryOverview(summary: CallSummary): string | null {
  const block = buildSummaryBlocks(summary).find((b) => b.kind === 'overview');
  return block?.kind === 'overview' ? block.text : null;
}

const textRows = (items: string[]): SummaryRow[] => items.map((text) => ({ kind: 'text', text }));

export function buildSummarySections(summary: CallSummary, labels: SectionLabels): SummarySection[] {
  const blocks = buildSummaryBlocks(summary);
  const of = <K extends SummaryBlock['kind']>(kind: K) => blocks.find((b) => b.kind === kind) as Extract<SummaryBlock, { kind: K }> | undefined;
  const sections: SummarySection[] = [];
  const add = (key: string, label: string, tone: Tone, rows: SummaryRow[]) => {
    if (rows.length) sections.push({ key, label, tone, rows });
  };
  add(
    'actionItems',
    labels.actionItems,
    'do',
    (of('actionItems')?.items ?? []).map((a) => {
      const owner = [a.owner, a.due].filter((x): x is string => !!x).join(' · ');
      return { kind: 'owned', text: a.text, owner: owner || null };
    }),
  );
  add('nextSteps', labels.nextSteps, 'do', textRows(summary.recap?.nextSteps ?? []));
  add('keyTakeaways', labels.keyTakeaways, 'neutral', textRows(of('keyTakeaways')?.items ?? []));
  blocks
    .filter((b): b is Extract<SummaryBlock, { kind: 'customSection' }> => b.kind === 'customSection')
    .forEach((b, i) => add(`custom-${i}`, b.title, 'neutral', textRows(b.items)));
  add('buyingSignals', labels.buyingSignals, 'do', textRows(of('buyingSignals')?.items ?? []));
  add(
    'objections',
    labels.objections,
    'neutral',
    (of('objections')?.items ?? []).map((o) => ({ kind: 'handled', title: o.title, text: o.text, handling: o.handling })),
  );
  add('risks', labels.risks, 'risk', textRows(of('risks')?.items ?? []));
  add('unansweredQuestions', labels.unansweredQuestions, 'neutral', textRows(of('unansweredQuestions')?.items ?? []));
  return sections;
}

function rowText(row: SummaryRow, handlingLabel: string): string {
  if (row.kind === 'text') return `- ${row.text}`;
  if (row.kind === 'owned') return `- ${row.text}${row.owner ? ` (${row.owner})` : ''}`;
  const line = `- ${row.title}: ${row.text}`;
  return row.handling ? `${line}\n  ${handlingLabel}: ${row.handling}` : line;
}

export function summaryPlainText(summary: CallSummary, texts: SummaryTexts): string {
  const parts: string[] = [];
  const overview = summaryOverview(summary);
  if (overview) parts.push(`${texts.callSummary}\n${overview}`);
  for (const s of buildSummarySections(summary, texts.labels)) {
    parts.push([s.label, ...s.rows.map((r) => rowText(r, texts.handlingLabel))].join('\n'));
  }
  return parts.join('\n\n');
}

export const summarySectionId = (key: string): string => `summary-section-${key}`;

export const COLLAPSED_ROWS = 6;

/** The largest column count for the content's measured width (0: not measured yet). */
export function maxColumns(width: number): number {
  if (width === 0) return 2;
  if (width >= 1400) return 3;
  if (width >= 900) return 2;
  return 1;
}

export function sectionLayout(total: number, expanded: boolean, largest: number): { canExpand: boolean; visible: number; columns: number } {
  const canExpand = total > COLLAPSED_ROWS;
  const visible = canExpand && !expanded ? COLLAPSED_ROWS : total;
  const wanted = visible >= 9 ? 3 : visible >= 4 ? 2 : 1;
  return { canExpand, visible, columns: Math.max(1, Math.min(wanted, largest)) };
}
