// The update banner above the routed page: ready, deferred, downloading on request, installing, failed.
import { ActionIcon, Button, Group, Loader, Paper, Text, useComputedColorScheme } from '@mantine/core';
import { CircleArrowUp, TriangleAlert, X } from 'lucide-react';
import { useScopedTranslation } from '../i18n';
import { useUpdater } from './useUpdater';

export function UpdateBanner() {
  const u = useUpdater();
  const t = useScopedTranslation('updater');
  const scheme = useComputedColorScheme('light');

  const downloadingOnRequest = u.phase === 'downloading' && u.downloadRequested;
  const shown =
    u.phase === 'installing' ||
    (!u.bannerDismissed && (u.phase === 'ready' || u.phase === 'deferred' || u.phase === 'failed' || downloadingOnRequest));
  if (!shown) return null;

  const color = u.phase === 'failed' ? 'red' : 'teal';
  const busy = u.phase === 'installing' || downloadingOnRequest;
  const text =
    u.phase === 'installing'
      ? t('installing')
      : downloadingOnRequest
        ? t('downloadingNow', { progress: u.progress ?? 0 })
        : u.phase === 'failed'
          ? t('failed', { error: u.error ?? '' })
          : u.phase === 'deferred'
            ? t('deferredDuringSession', { version: u.version ?? '' })
            : t('ready', { version: u.version ?? '' });
  const from = scheme === 'dark' ? `color-mix(in srgb, var(--mantine-color-${color}-light) 35%, transparent)` : `var(--mantine-color-${color}-0)`;
  const iconColor = `var(--mantine-color-${color}-light-color)`;

  return (
    <Paper
      radius="md"
      shadow="xs"
      px="md"
      py="sm"
      mx="md"
      mt="md"
      role="status"
      data-testid="update-banner"
      data-phase={u.phase}
      data-color={color}
      style={{
        background: `linear-gradient(160deg, ${from}, var(--mantine-color-body))`,
        border: `1px solid color-mix(in srgb, ${iconColor} 30%, transparent)`,
      }}
    >
      <Group justify="space-between" wrap="nowrap" gap="sm">
        <Group gap="sm" wrap="nowrap" style={{ minWidth: 0 }}>
          {busy ? (
            <Loader size="sm" color={color} data-testid="update-banner-loader" />
          ) : u.phase === 'failed' ? (
            <TriangleAlert size={18} color={iconColor} data-icon="triangle-alert" />
          ) : (
            <CircleArrowUp size={18} color={iconColor} data-icon="circle-arrow-up" />
          )}
          <Text size="sm" fw={500} truncate data-testid="update-banner-text">
            {text}
          </Text>
        </Group>
        {!busy && (
          <Group gap="xs" wrap="nowrap">
            {u.phase === 'ready' && (
              <>
                <Button size="compact-sm" color="teal" onClick={() => void u.installAndRelaunch()}>
                  {t('restartNow')}
                </Button>
                <Button size="compact-sm" variant="subtle" color="gray" onClick={() => void u.defer()}>
                  {t('later')}
                </Button>
              </>
            )}
            {u.phase === 'deferred' && (
              <Button size="compact-sm" color="teal" onClick={() => void u.downloadNow()}>
                {t('downloadNow')}
              </Button>
            )}
            {u.phase === 'failed' && (
              <Button size="compact-sm" variant="subtle" color="gray" onClick={() => void u.retry()}>
                {t('tryAgain')}
              </Button>
            )}
            {u.phase !== 'ready' && (
              <ActionIcon variant="subtle" color="gray" aria-label={t('dismiss')} title={t('dismiss')} onClick={u.dismissBanner}>
                <X size={16} />
              </ActionIcon>
            )}
          </Group>
        )}
      </Group>
    </Paper>
  );
}
