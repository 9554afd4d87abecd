// The foot of the sidebar: the live badge and the user menu with the remaining minutes.
import { Box, Stack } from '@mantine/core';
import { useScopedTranslation } from '../../i18n';
import { LiveSessionBadge } from './LiveSessionBadge';
import { UserMenu } from './UserMenu';
import { creditsFromUsage, usageLabelMessage } from './usage';
import { useFeatureUsage } from './useFeatureUsage';

export function CreditsLine({ orgId, collapsed }: { orgId: string | null; collapsed: boolean }) {
  const usage = useFeatureUsage(orgId);
  const t = useScopedTranslation('credits');
  const credits = creditsFromUsage(usage);
  let label: string | null = null;
  if (credits) {
    const m = usageLabelMessage(credits);
    label = t(m.key, m.values);
  }
  return (
    <Box pt="xs" style={{ flexShrink: 0, borderTop: '1px solid var(--mantine-color-default-border)' }}>
      <Stack gap="xs" align={collapsed ? 'center' : 'stretch'}>
        <Box style={{ alignSelf: collapsed ? 'center' : 'flex-start', maxWidth: '100%' }}>
          <LiveSessionBadge orgId={orgId} />
        </Box>
        <UserMenu collapsed={collapsed} credits={credits} usageLabel={label} />
      </Stack>
    </Box>
  );
}
