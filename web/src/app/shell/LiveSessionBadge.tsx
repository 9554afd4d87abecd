// The sidebar's badge of the meeting being coached now; a click opens its live page.
import { Badge, Text, Tooltip } from '@mantine/core';
import { Radio } from 'lucide-react';
import { useNavigate } from 'react-router';
import { useAuth } from '../../auth/AuthContext';
import { useScopedTranslation } from '../../i18n';
import { useActiveSession } from '../../meetings/queries';

export function LiveSessionBadge({ orgId }: { orgId: string | null }) {
  const { accessToken } = useAuth();
  const t = useScopedTranslation('liveSessionBadge');
  const navigate = useNavigate();
  const { data } = useActiveSession(accessToken, orgId ?? '', !!orgId);
  const active = data?.active;
  if (!active?.calendarEventId) return null;
  const title = active.meetingTitle?.trim() || t('fallbackTitle');
  return (
    <Tooltip label={t('goTo', { title })} position="bottom">
      <Badge
        color="teal"
        variant="filled"
        size="lg"
        radius="sm"
        style={{ cursor: 'pointer', maxWidth: '100%' }}
        leftSection={<Radio size={14} className="vtr-pulse" />}
        onClick={() => navigate(`/live/${active.calendarEventId}`)}
        data-testid="live-session-badge"
        role="link"
      >
        <span style={{ display: 'inline-flex', gap: 6, alignItems: 'center' }}>
          <Text span size="xs" fw={600} tt="uppercase">
            {t('live')}
          </Text>
          <Text span size="xs" truncate="end" maw={160} style={{ display: 'inline-block', textTransform: 'none' }}>
            {title}
          </Text>
        </span>
      </Badge>
    </Tooltip>
  );
}
