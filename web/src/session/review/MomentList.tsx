// The moments of one kind as an accordion: the open item is the selected moment.
import { memo, type KeyboardEvent } from 'react';
import { Avatar, Badge, Button, Paper } from '@mantine/core';
import { ChevronDown, CornerDownRight, Play } from 'lucide-react';
import type { ScopedT } from '../../i18n';
import { COACH_AVATAR_URL } from '../../ui';
import { twoDigits } from '../clock';
import { SectionHeading } from './SectionParts';
import { formatClock, isNear, momentColor } from './model';
import type { CoachingHint, MomentKind, ReviewMoment } from './types';

const OUTCOME_KEY = { followed: 'tipStatus.followed', partial: 'tipStatus.partial', not_followed: 'tipStatus.notFollowed' } as const;
const INSIGHT_KEY: Record<string, string> = {
  pain_point: 'keyInsights.types.painPoint',
  requirement: 'keyInsights.types.requirement',
  concern: 'keyInsights.types.concern',
};
const TITLE_KEY = { coaching: 'moments.titles.coaching', buyer: 'moments.titles.buyer', objection: 'moments.titles.objection' } as const;

function badgeText(m: ReviewMoment, t: ScopedT): string {
  if (m.kind === 'coaching') return t(OUTCOME_KEY[m.outcome]);
  if (m.kind === 'buyer') return INSIGHT_KEY[m.insight.type] ? t(INSIGHT_KEY[m.insight.type]) : t('moments.kinds.buyer');
  return t('moments.kinds.objection');
}

export function HintCard({ hint, t }: { hint: CoachingHint; t: ScopedT }) {
  return (
    <div style={{ display: 'flex', flexDirection: 'column', gap: 8 }}>
      {hint.sellerMessage && (
        <div style={{ display: 'flex', gap: 8, alignItems: 'flex-start' }}>
          <Avatar size="sm" radius="xl" color="blue" variant="filled">
            {(hint.sellerName?.[0] ?? 'R').toUpperCase()}
          </Avatar>
          <div>
            <div style={{ fontWeight: 600, fontSize: 'var(--mantine-font-size-sm)' }}>{hint.sellerName || t('sellerLabel')}</div>
            <div style={{ fontSize: 'var(--mantine-font-size-md)', lineHeight: 1.6 }}>{hint.sellerMessage}</div>
          </div>
        </div>
      )}
      <Paper withBorder radius="md" p="sm" bg="var(--mantine-color-body)">
        <div style={{ display: 'flex', gap: 6, alignItems: 'center', marginBottom: 6 }}>
          <img src={COACH_AVATAR_URL} alt="Zuvo" width={16} height={16} style={{ borderRadius: '50%' }} />
          <span style={{ fontWeight: 600, fontSize: 'var(--mantine-font-size-sm)', color: 'var(--mantine-color-teal-text)' }}>{t('zuvoTipLabel')}</span>
        </div>
        <div style={{ fontSize: 'var(--mantine-font-size-md)', lineHeight: 1.6 }}>{hint.text}</div>
        {hint.buyerMessage && (
          <div style={{ display: 'flex', gap: 6, marginTop: 6, color: 'var(--mantine-color-dimmed)', fontStyle: 'italic', fontSize: 'var(--mantine-font-size-md)' }}>
            <CornerDownRight size={12} style={{ flex: 'none', marginTop: 6 }} />
            <span>{hint.buyerMessage}</span>
          </div>
        )}
      </Paper>
    </div>
  );
}

const onKeys = (fn: () => void) => (e: KeyboardEvent) => {
  if (e.key === 'Enter' || e.key === ' ') {
    e.preventDefault();
    e.stopPropagation();
    fn();
  }
};

const MomentItem = memo(function MomentItem(props: {
  moment: ReviewMoment;
  open: boolean;
  near: boolean;
  canSeek: boolean;
  onToggle: (id: string) => void;
  onSeek: (ms: number) => void;
  t: ScopedT;
}) {
  const { moment: m, open, near, canSeek, onToggle, onSeek, t } = props;
  const color = momentColor(m);
  const timed = m.atMs !== undefined;
  const toggle = () => {
    onToggle(m.id);
    if (timed && canSeek) onSeek(m.atMs!);
  };
  const seekHere = () => onSeek(m.atMs!);
  return (
    <div
      className="vtr-moment-item"
      data-testid="moment-item"
      data-moment-id={m.id}
      data-open={open}
      style={{
        border: `1px solid ${near ? 'var(--mantine-color-primary-color-filled)' : 'var(--mantine-color-default-border)'}`,
        borderInlineStart: color ? `3px solid var(--mantine-color-${color}-filled)` : undefined,
        borderRadius: 'var(--mantine-radius-md)',
      }}
    >
      <div role="button" tabIndex={0} aria-expanded={open} className="vtr-moment-header" onClick={toggle} onKeyDown={onKeys(toggle)}>
        {timed ? (
          <span
            role="button"
            tabIndex={0}
            aria-label={t('moments.seekAria')}
            className="vtr-inline-seek"
            onClick={(e) => {
              e.stopPropagation();
              seekHere();
            }}
            onKeyDown={onKeys(seekHere)}
          >
            {formatClock(m.atMs!)}
          </span>
        ) : (
          <span style={{ color: 'var(--mantine-color-dimmed)', fontVariantNumeric: 'tabular-nums' }}>—</span>
        )}
        <Badge size="xs" variant={m.kind === 'buyer' ? 'outline' : 'light'} color={color ?? 'gray'} style={{ flex: 'none' }}>
          {badgeText(m, t)}
        </Badge>
        {m.kind === 'coaching' && m.hints.length > 1 && (
          <span style={{ color: 'var(--mantine-color-dimmed)', fontSize: 'var(--mantine-font-size-sm)', flex: 'none' }}>{t('moments.tipCount', { count: m.hints.length })}</span>
        )}
        {m.kind === 'buyer' && m.speakerName && (
          <span style={{ color: 'var(--mantine-color-dimmed)', fontSize: 'var(--mantine-font-size-sm)', maxWidth: '9rem', overflow: 'hidden', textOverflow: 'ellipsis', whiteSpace: 'nowrap', flex: 'none' }}>{m.speakerName}</span>
        )}
        <span className={open ? undefined : 'vtr-ellipsis'} style={{ flex: 1, minWidth: 0, fontSize: 'var(--mantine-font-size-md)' }}>
          {m.headline}
        </span>
        <ChevronDown size={16} style={{ flex: 'none', transform: open ? 'rotate(180deg)' : undefined, transition: 'transform 150ms' }} aria-hidden="true" />
      </div>
      {open && (
        <div style={{ padding: '0 var(--mantine-spacing-md) var(--mantine-spacing-md)', display: 'flex', flexDirection: 'column', gap: 10 }} data-testid="moment-panel">
          {m.kind === 'coaching' && m.hints.map((h, i) => <HintCard key={i} hint={h} t={t} />)}
          {m.kind === 'objection' && m.objection.title && m.objection.title !== m.headline && (
            <div style={{ fontWeight: 600, fontSize: 'var(--mantine-font-size-md)' }}>{m.objection.title}</div>
          )}
          {timed && canSeek && (
            <div>
              <Button size="compact-sm" variant="default" leftSection={<Play size={11} fill="currentColor" />} onClick={seekHere}>
                {t('moments.playFrom', { timestamp: formatClock(m.atMs!) })}
              </Button>
            </div>
          )}
        </div>
      )}
    </div>
  );
});

export function MomentList(props: {
  kind: MomentKind;
  moments: ReviewMoment[];
  selectedId: string | null;
  currentMs: number;
  canSeek: boolean;
  onToggle: (id: string) => void;
  onSeek: (ms: number) => void;
  t: ScopedT;
}) {
  const { kind, moments, selectedId, currentMs, canSeek, onToggle, onSeek, t } = props;
  if (moments.length === 0) {
    return <div style={{ textAlign: 'center', color: 'var(--mantine-color-dimmed)', fontSize: 'var(--mantine-font-size-sm)', padding: 'var(--mantine-spacing-xl)' }}>{t('moments.empty')}</div>;
  }
  return (
    <div data-testid={`moment-list-${kind}`}>
      <div style={{ display: 'flex', alignItems: 'baseline', gap: 10, marginBottom: 12 }}>
        <SectionHeading>{t(TITLE_KEY[kind])}</SectionHeading>
        <span style={{ fontFamily: 'var(--mantine-font-family-monospace)', color: 'var(--mantine-color-dimmed)', fontSize: 'var(--mantine-font-size-label, 12.5px)' }}>{twoDigits(moments.length)}</span>
      </div>
      <div style={{ display: 'flex', flexDirection: 'column', gap: 8 }}>
        {moments.map((m) => (
          <MomentItem key={m.id} moment={m} open={m.id === selectedId} near={isNear(m, currentMs)} canSeek={canSeek} onToggle={onToggle} onSeek={onSeek} t={t} />
        ))}
      </div>
    </div>
  );
}
