// Overlay of the live tab: call type, methodology and the buyers in the call.
import type { ReactNode } from 'react';
import { Badge, Button, Group, Paper, Stack, Text, Tooltip } from '@mantine/core';
import { Clock, Phone, Trophy } from 'lucide-react';
import type { Buyer } from '../../live';
import { useScopedTranslation } from '../../i18n';
import { chipButtonProps, MicroLabel } from '../review';
import { compatibilityColor, compatibilityTooltip, isBlank } from '../tips';

export interface SessionContextPanelProps {
  callType: string | null;
  methodology: string | null;
  buyers: readonly Buyer[];
  onHide: () => void;
}

export function SessionContextPanel({ callType, methodology, buyers, onHide }: SessionContextPanelProps) {
  const t = useScopedTranslation('liveSession.context');
  const value = (v: string | null) =>
    isBlank(v) ? (
      <Text size="sm" c="yellow" fw={500}>
        {t('notSet')}
      </Text>
    ) : (
      <Text size="sm">{v}</Text>
    );
  return (
    <Paper withBorder shadow="md" radius="md" p="md" data-testid="session-context-panel">
      <Group align="flex-start" gap="xl" wrap="wrap">
        <Field icon={<Phone size={14} />} label={t('callTypeLabel')}>
          {value(callType)}
        </Field>
        <Field icon={<Trophy size={14} />} label={t('methodologyLabel')}>
          {value(methodology)}
        </Field>
        <Field icon={<Clock size={14} />} label={t('postCallLabel')}>
          <Text size="sm" c="dimmed">
            {t('postCallDescription')}
          </Text>
        </Field>
        <Button size="compact-xs" variant="default" ml="auto" {...chipButtonProps()} onClick={onHide}>
          {t('hide')}
        </Button>
      </Group>
      {buyers.length > 0 && (
        <Stack gap={6} mt="md">
          <MicroLabel>{t('buyersLabel')}</MicroLabel>
          <Group gap={6}>
            {buyers.map((b, i) => (
              <BuyerChip key={`${b.name}-${i}`} buyer={b} />
            ))}
          </Group>
        </Stack>
      )}
    </Paper>
  );
}

function Field({ icon, label, children }: { icon: ReactNode; label: string; children: ReactNode }) {
  return (
    <Stack gap={4}>
      <Group gap={6}>
        {icon}
        <MicroLabel>{label}</MicroLabel>
      </Group>
      {children}
    </Stack>
  );
}

export function BuyerChip({ buyer }: { buyer: Buyer }) {
  const score = typeof buyer.compatibilityScore === 'number' ? buyer.compatibilityScore : null;
  return (
    <Group gap={6} wrap="nowrap" data-testid="buyer-chip" style={{ border: '1px solid var(--mantine-color-default-border)', borderRadius: 7, padding: '4px 9px' }}>
      <Text size="sm" fw={500}>
        {buyer.name}
      </Text>
      {buyer.jobTitle && (
        <Text size="xs" c="dimmed">
          {buyer.jobTitle}
        </Text>
      )}
      {score !== null && (
        <Tooltip label={compatibilityTooltip(score, buyer.compatibilityLevel)}>
          <Badge size="sm" variant="light" color={compatibilityColor(score)}>
            {score}
          </Badge>
        </Tooltip>
      )}
    </Group>
  );
}
