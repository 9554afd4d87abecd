// Holds back the application in the main window while a pending update installs at start.
import { Center, Loader, Stack, Text } from '@mantine/core';
import { useEffect, useState, type ReactNode } from 'react';
import { useScopedTranslation } from '../i18n';
import { windowLabel } from '../platform/bridge';
import { installPendingUpdate } from './installPendingUpdate';

// Once per page load, however often the gate mounts.
let startupInstall: Promise<boolean> | null = null;
let settledOnce = false;
let inMainWindow: boolean | null = null;

function isMain(): boolean {
  if (inMainWindow === null) inMainWindow = windowLabel() === 'main';
  return inMainWindow;
}

function startupInstallOnce(): Promise<boolean> {
  startupInstall ??= installPendingUpdate().catch(() => false);
  return startupInstall;
}

/**
 * Starts the main window's pending install (or the settings read that finds none) with the page,
 * so that it runs while the first render does; the gate waits for the same run.
 */
export function beginStartupInstall(): void {
  if (isMain()) void startupInstallOnce();
}

export function StartupUpdateGate({ children }: { children: ReactNode }) {
  const t = useScopedTranslation('updater');
  const [settled, setSettled] = useState(() => settledOnce || !isMain());

  useEffect(() => {
    if (settled) return;
    let mounted = true;
    void startupInstallOnce().then(() => {
      settledOnce = true;
      if (mounted) setSettled(true);
    });
    return () => {
      mounted = false;
    };
  }, [settled]);

  if (settled) return <>{children}</>;
  return (
    <Center h="100vh" data-testid="startup-update-gate">
      <Stack align="center" gap="sm">
        <Loader size="sm" />
        <Text size="sm" c="dimmed">
          {t('installingOnStartup')}
        </Text>
      </Stack>
    </Center>
  );
}

/** Test hook: a fresh page load. */
export function resetStartupGateForTests(): void {
  startupInstall = null;
  settledOnce = false;
  inMainWindow = null;
}
