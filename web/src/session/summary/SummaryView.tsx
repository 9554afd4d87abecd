// The written summary of a finished meeting: sections with a sticky toolbar to jump, copy and share.
import { lazy, Suspense, useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type RefObject } from 'react';
import { Button, Loader, Select } from '@mantine/core';
import { useClipboard, useMediaQuery } from '@mantine/hooks';
import { Check, Copy, Mail } from 'lucide-react';
import { useTranslation } from 'react-i18next';
import { useScopedTranslation } from '../../i18n';
import { twoDigits } from '../clock';
import { EmptyStatePanel, MicroLabel, NumberedRow, NumberedText, ReviewSection, SectionHeader, SectionHeading, chipButtonProps, toneTextColor } from '../review';
import type { CallSummary } from '../review/types';
import { buildSummarySections, maxColumns, sectionLayout, summaryOverview, summaryPlainText, summarySectionId, type SectionLabels, type SummaryRow, type SummarySection } from './model';
import type { ShareConfig } from './share/api';
import './summary.css';

const ShareSummaryDialog = lazy(() => import('./share/ShareSummaryDialog'));

const SPY_MARGIN = '-104px 0px -55% 0px';
const JUMP_GAP_PX = 16;

export function useSummaryScrollSpy(keys: string[], container: HTMLElement | null): string | null {
  const [active, setActive] = useState<string | null>(null);
  const joined = keys.join('\u0000');
  useEffect(() => {
    if (!container || keys.length === 0) {
      setActive(null);
      return;
    }
    setActive(keys[0]);
    const elements = keys.map((k) => container.querySelector<HTMLElement>(`#${CSS.escape(summarySectionId(k))}`)).filter((e): e is HTMLElement => !!e);
    if (elements.length === 0 || typeof IntersectionObserver === 'undefined') return;
    const inBand = new Set<string>();
    const observer = new IntersectionObserver(
      (entries) => {
        for (const e of entries) {
          const key = e.target.id.slice('summary-section-'.length);
          if (e.isIntersecting) inBand.add(key);
          else inBand.delete(key);
        }
        const first = keys.find((k) => inBand.has(k));
        if (first) setActive(first);
      },
      { root: container, rootMargin: SPY_MARGIN, threshold: 0 },
    );
    elements.forEach((el) => observer.observe(el));
    return () => observer.disconnect();
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [joined, container]);
  return active;
}

export function CopySummaryButton({ text, label, copiedLabel }: { text: string; label: string; copiedLabel: string }) {
  const clipboard = useClipboard({ timeout: 2000 });
  return (
    <Button size="compact-sm" variant="default" leftSection={clipboard.copied ? <Check size={13} /> : <Copy size={13} />} onClick={() => clipboard.copy(text)} data-testid="copy-summary">
      {clipboard.copied ? copiedLabel : label}
    </Button>
  );
}

function Row({ row, index, tone }: { row: SummaryRow; index: number; tone: SummarySection['tone']; handlingLabel: string }) {
  if (row.kind === 'text') return <NumberedText index={index} text={row.text} tone={tone} />;
  return null;
}

function SectionRows({ section, expanded, largest, handlingLabel }: { section: SummarySection; expanded: boolean; largest: number; handlingLabel: string }) {
  const { visible, columns } = sectionLayout(section.rows.length, expanded, largest);
  const color = toneTextColor(section.tone);
  return (
    <div style={{ display: 'grid', gridTemplateColumns: `repeat(${columns}, minmax(0, 1fr))`, columnGap: 40 }} data-columns={columns} data-testid="summary-rows">
      {section.rows.slice(0, visible).map((row, i) => {
        if (row.kind === 'text') return <Row key={i} row={row} index={i} tone={section.tone} handlingLabel={handlingLabel} />;
        if (row.kind === 'owned')
          return (
            <NumberedRow key={i} index={i}>
              <span style={{ fontSize: 'var(--mantine-font-size-md)', lineHeight: 1.5, maxWidth: '78ch' }}>{row.text}</span>
              {row.owner && <span style={{ fontWeight: 500, fontSize: 'var(--mantine-font-size-label, 12.5px)', color }}>{row.owner}</span>}
            </NumberedRow>
          );
        return (
          <NumberedRow key={i} index={i}>
            <span style={{ fontWeight: 600 }}>{row.title}</span>
            <span style={{ color: 'color-mix(in srgb, var(--mantine-color-text) 82%, transparent)' }}>{row.text}</span>
            {row.handling && (
              <span style={{ fontWeight: 500, fontSize: 'var(--mantine-font-size-label, 12.5px)', color }}>
                {handlingLabel}: {row.handling}
              </span>
            )}
          </NumberedRow>
        );
      })}
    </div>
  );
}

function useMeasuredWidth(ref: RefObject<HTMLElement | null>): number {
  const [width, setWidth] = useState(0);
  useLayoutEffect(() => {
    const el = ref.current;
    if (!el) return;
    setWidth(el.clientWidth);
    const ro = new ResizeObserver(() => setWidth(el.clientWidth));
    ro.observe(el);
    return () => ro.disconnect();
  }, [ref]);
  return width;
}

export function SummaryView({ data, share }: { data: CallSummary; share?: ShareConfig }) {
  const t = useScopedTranslation('liveSession.summary');
  const { i18n } = useTranslation();
  const labels: SectionLabels = useMemo(
    () => ({
      actionItems: t('actionItems'),
      nextSteps: t('nextSteps'),
      keyTakeaways: t('keyTakeaways'),
      buyingSignals: t('buyingSignals'),
      objections: t('objections'),
      risks: t('risks'),
      unansweredQuestions: t('unansweredQuestions'),
    }),
    [t],
  );
  const sections = useMemo(() => buildSummarySections(data, labels), [data, labels]);
  const overview = useMemo(() => summaryOverview(data), [data]);
  const plain = useMemo(() => summaryPlainText(data, { labels, callSummary: t('callSummary'), handlingLabel: t('handlingLabel') }), [data, labels, t]);
  const [expanded, setExpanded] = useState<Record<string, boolean>>({});
  useEffect(() => setExpanded({}), [data]);
  const [scroller, setScroller] = useState<HTMLDivElement | null>(null);
  const contentRef = useRef<HTMLDivElement>(null);
  const toolbarRef = useRef<HTMLDivElement>(null);
  const width = useMeasuredWidth(contentRef);
  const keys = useMemo(() => sections.map((s) => s.key), [sections]);
  const active = useSummaryScrollSpy(keys, scroller);
  const narrow = useMediaQuery('(max-width: 900px)');
  const [shareOpen, setShareOpen] = useState(false);
  const [shareMounted, setShareMounted] = useState(false);

  const jump = useCallback(
    (key: string) => {
      const el = scroller?.querySelector<HTMLElement>(`#${CSS.escape(summarySectionId(key))}`);
      if (!scroller || !el) return;
      const top = scroller.scrollTop + (el.getBoundingClientRect().top - scroller.getBoundingClientRect().top) - (toolbarRef.current?.offsetHeight ?? 0) - JUMP_GAP_PX;
      scroller.scrollTo({ top, behavior: 'smooth' });
    },
    [scroller],
  );

  if (sections.length === 0 && !overview) {
    if (data.status === 'pending') {
      return (
        <EmptyStatePanel title={t('pendingTitle')} reason={t('pendingReason')}>
          <Loader size="sm" />
        </EmptyStatePanel>
      );
    }
    return <EmptyStatePanel title={t('emptyTitle')} reason={t('emptyReason')} />;
  }

  const largest = maxColumns(width);
  return (
    <div ref={setScroller} className="vtr-summary vtr-scroll" data-testid="summary-view">
      <div ref={toolbarRef} className="vtr-summary-toolbar" data-testid="summary-toolbar">
        {sections.length > 0 &&
          (narrow ? (
            <Select
              size="xs"
              placeholder={t('jumpTo')}
              aria-label={t('jumpTo')}
              allowDeselect={false}
              value={active}
              onChange={(v) => v && jump(v)}
              data={sections.map((s) => ({ value: s.key, label: `${s.label} (${s.rows.length})` }))}
              style={{ width: 220 }}
              comboboxProps={{ withinPortal: true }}
            />
          ) : (
            <div style={{ display: 'flex', flexWrap: 'wrap', alignItems: 'center', gap: 6, flex: 1, minWidth: 0 }}>
              <MicroLabel style={{ marginRight: 4 }}>{t('jumpTo')}</MicroLabel>
              {sections.map((s) => (
                <button
                  key={s.key}
                  type="button"
                  {...chipButtonProps(s.key === active)}
                  aria-current={s.key === active ? 'true' : undefined}
                  className="vtr-chip vtr-summary-chip"
                  onClick={() => jump(s.key)}
                  data-testid="summary-chip"
                >
                  <span style={{ fontWeight: s.key === active ? 600 : 500 }}>{s.label}</span>
                  <span style={{ fontFamily: 'var(--mantine-font-family-monospace)', color: toneTextColor(s.tone) }}>{twoDigits(s.rows.length)}</span>
                </button>
              ))}
            </div>
          ))}
        <span style={{ flex: sections.length > 0 && !narrow ? 'none' : 1 }} />
        <div style={{ display: 'flex', gap: 8, flex: 'none' }}>
          <CopySummaryButton text={plain} label={t('copyButton')} copiedLabel={t('copiedLabel')} />
          {share && (
            <Button
              size="compact-sm"
              variant="default"
              leftSection={<Mail size={13} />}
              onClick={() => {
                setShareMounted(true);
                setShareOpen(true);
              }}
              data-testid="share-summary"
            >
              {t('shareButton')}
            </Button>
          )}
        </div>
      </div>
      <div ref={contentRef}>
        {overview && (
          <div className="vtr-summary-overview" data-testid="summary-overview">
            <SectionHeading>{t('callSummary')}</SectionHeading>
            <p>{overview}</p>
          </div>
        )}
        {sections.map((s) => {
          const layout = sectionLayout(s.rows.length, !!expanded[s.key], largest);
          const isOpen = !!expanded[s.key];
          return (
            <ReviewSection key={s.key} id={summarySectionId(s.key)} tone={s.tone} label={s.label}>
              <SectionHeader
                label={s.label}
                tone={s.tone}
                count={s.rows.length}
                trailing={
                  layout.canExpand && (
                    <button type="button" {...chipButtonProps()} className="vtr-chip vtr-summary-chip" onClick={() => setExpanded((e) => ({ ...e, [s.key]: !isOpen }))}>
                      {isOpen ? t('showLess') : t('showAll', { count: s.rows.length })}
                    </button>
                  )
                }
              />
              <SectionRows section={s} expanded={isOpen} largest={largest} handlingLabel={t('handlingLabel')} />
            </ReviewSection>
          );
        })}
      </div>
      {share && shareMounted && (
        <Suspense fallback={null}>
          <ShareSummaryDialog opened={shareOpen} onClose={() => setShareOpen(false)} config={share} locale={i18n.language} />
        </Suspense>
      )}
    </div>
  );
}

export default SummaryView;
