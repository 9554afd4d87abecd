import { describe, expect, it } from 'vitest';
import type { CallSummary, GeneralRecap, SalesIntelligence } from '../review/types';
import { buildSummarySections, maxColumns, sectionLayout, summaryPlainText, type SectionLabels } from './model';

const labels: SectionLabels = {
  actionItems: 'Action items',
  nextSteps: 'Next steps',
  keyTakeaways: 'Key points',
  buyingSignals: 'Buying signals',
  objections: 'Objections',
  risks: 'Risks',
  unansweredQuestions: 'Unanswered questions',
};
const texts = { labels, callSummary: 'Call summary', handlingLabel: 'How it was handled' };
const recap = (p: Partial<GeneralRecap>): GeneralRecap => ({ overview: '', keyTakeaways: [], actionItems: [], nextSteps: [], ...p });
const intel = (p: Partial<SalesIntelligence>): SalesIntelligence => ({ sections: [], objections: [], buyingSignals: [], unansweredQuestions: [], risks: [], ...p });
const summary = (r: GeneralRecap | null, i: SalesIntelligence | null = null): CallSummary => ({ recap: r, intelligence: i, status: 'completed' });

describe('summary sections', () => {
  it('orders sections, puts custom sections after the key points and drops duplicates of fixed ones', () => {
    const s = summary(
      recap({ keyTakeaways: ['k'], actionItems: [{ text: 'a', owner: null, due: null }], nextSteps: ['n'] }),
      intel({
        sections: [
          { title: '  ACTION Items ', items: ['dup'] },
          { title: 'Call summary', items: ['dup'] },
          { title: 'Empty', items: [] },
          { title: 'Decision', items: ['d'] },
          { title: 'Budget', items: ['b'] },
        ],
        risks: ['r'],
        buyingSignals: ['s'],
        objections: [{ title: 'Price', text: 'high', handling: null }],
        unansweredQuestions: ['q'],
      }),
    );
    expect(buildSummarySections(s, labels).map((x) => [x.key, x.label, x.tone])).toEqual([
      ['actionItems', 'Action items', 'do'],
      ['nextSteps', 'Next steps', 'do'],
      ['keyTakeaways', 'Key points', 'neutral'],
      ['custom-0', 'Decision', 'neutral'],
      ['custom-1', 'Budget', 'neutral'],
      ['buyingSignals', 'Buying signals', 'do'],
      ['objections', 'Objections', 'neutral'],
      ['risks', 'Risks', 'risk'],
      ['unansweredQuestions', 'Unanswered questions', 'neutral'],
    ]);
  });

  it('builds the copied text with owners, handling and the overview', () => {
    const s = summary(
      recap({
        overview: '  The overview.  ',
        actionItems: [
          { text: 'Send deck', owner: 'Dana', due: 'Fri' },
          { text: 'Owner only', owner: 'Sam', due: null },
          { text: 'Nobody', owner: null, due: null },
        ],
      }),
      intel({ objections: [{ title: 'Price', text: 'Too high', handling: 'Annual billing' }, { title: 'Timing', text: 'Later', handling: null }] }),
    );
    expect(summaryPlainText(s, texts)).toBe(
      [
        'Call summary\nThe overview.',
        'Action items\n- Send deck (Dana · Fri)\n- Owner only (Sam)\n- Nobody',
        'Objections\n- Price: Too high\n  How it was handled: Annual billing\n- Timing: Later',
      ].join('\n\n'),
    );
    expect(summaryPlainText(summary(recap({ overview: 'Only' })), texts)).toBe('Call summary\nOnly');
    expect(summaryPlainText({ recap: null, intelligence: null, status: null }, texts)).toBe('');
  });
});

describe('section layout', () => {
  it.each([
    [7, false, 2, { canExpand: true, visible: 6, columns: 2 }],
    [7, true, 2, { canExpand: true, visible: 7, columns: 2 }],
    [12, true, maxColumns(1500), { canExpand: true, visible: 12, columns: 3 }],
    [12, true, maxColumns(800), { canExpand: true, visible: 12, columns: 1 }],
    [3, false, 3, { canExpand: false, visible: 3, columns: 1 }],
    [6, false, 3, { canExpand: false, visible: 6, columns: 2 }],
  ])('%s rows, expanded %s, at most %s columns', (rows, expanded, largest, layout) => {
    expect(sectionLayout(rows, expanded, largest)).toEqual(layout);
  });

  it.each([
    [0, 2],
    [899, 1],
    [900, 2],
    [1399, 2],
    [1400, 3],
  ])('width %s allows %s columns', (w, n) => expect(maxColumns(w)).toBe(n));
});
