// The top bar's button that opens the session context panel.
import { Badge, UnstyledButton } from '@mantine/core';
import { ChevronDown, Info } from 'lucide-react';
import { useScopedTranslation } from '../../i18n';

export function SessionContextChip({ unsetCount, open, onToggle }: { unsetCount: number; open: boolean; onToggle: () => void }) {
  const t = useScopedTranslation('liveSession.context');
  return (
    <UnstyledButton
      onClick={onToggle}
      aria-label={t('toggleAria')}
      aria-expanded={open}
      data-testid="session-context-chip"
      style={{
        display: 'inline-flex',
        alignItems: 'center',
        gap: 6,
        border: '1px solid var(--mantine-color-default-border)',
        borderRadius: 7,
        padding: '5px 11px',
        background: open ? 'var(--mantine-color-default)' : 'transparent',
        fontSize: 'var(--mantine-font-size-xs)',
      }}
    >
      <Info size={14} />
      <span className="narrow:hidden">{t('title')}</span>
      {unsetCount > 0 && (
        <Badge color="yellow" size="xs" variant="light">
          {t('unsetBadge', { count: unsetCount })}
        </Badge>
      )}
      <ChevronDown size={14} style={{ transform: open ? 'rotate(180deg)' : undefined, transition: 'transform 150ms' }} />
    </UnstyledButton>
  );
}
