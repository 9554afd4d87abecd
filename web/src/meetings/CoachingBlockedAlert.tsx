// Tells the user why live coaching is unavailable; dismissed per workspace for the run.
import { Alert, List, Text } from '@mantine/core';
import { useScopedTranslation } from '../i18n';
import type { LiveSessionCredits } from './types';

const KNOWN_REASONS = new Set(['billing_disabled', 'addon_not_purchased', 'credits_exhausted', 'no_team_config', 'no_calendar_connection']);

export function reasonKey(reason: string, isOrgAdmin: boolean): string {
  if (reason === 'no_team_config') return `coachingBlocked.no_team_config.${isOrgAdmin ? 'admin' : 'member'}`;
  return `coachingBlocked.${reason}`;
}

export function CoachingBlockedAlert({ credits, dismissed, onDismiss }: { credits: LiveSessionCredits | undefined; dismissed: boolean; onDismiss: () => void }) {
  const t = useScopedTranslation('history');
  if (dismissed || !credits || credits.eligible || credits.reasons.length === 0) return null;
  // A reason this build has no text for is left out rather than shown as a key.
  const texts = credits.reasons.filter((r) => KNOWN_REASONS.has(r)).map((r) => t(reasonKey(r, credits.isOrgAdmin)));
  if (texts.length === 0) return null;
  return (
    <Alert
      color="orange"
      variant="light"
      title={t('coachingBlocked.title')}
      withCloseButton
      closeButtonLabel={t('coachingBlocked.dismiss')}
      onClose={onDismiss}
      data-testid="coaching-blocked"
    >
      {texts.length === 1 ? (
        <Text size="sm">{texts[0]}</Text>
      ) : (
        <List size="sm">
          {texts.map((text, i) => (
            <List.Item key={i}>{text}</List.Item>
          ))}
        </List>
      )}
    </Alert>
  );
}
