// The preferences section of the user menu: colour scheme, language, screen sharing,
// automatic widget opening and the update check.
import { Badge, Group, Loader, Menu, Stack, Switch, Text, useComputedColorScheme, useMantineColorScheme } from '@mantine/core';
import { Check, CircleArrowUp, MonitorPlay, Moon, PictureInPicture2, Sun } from 'lucide-react';
import { useTranslation } from 'react-i18next';
import { normalizeLanguage, setLanguage, supportedLanguages, useScopedTranslation } from '../../i18n';
import { useAppVersion, useAutoOpenWidget, useScreenCaptureProtection } from './hooks';
import { screenSharingLabelKey, updateCheckDisabled, updateStateLabelKey } from './labels';
import { useUpdater } from '../../updater';

// The switches only show the state: the item takes the click.
const ShowSwitch = ({ checked, label }: { checked: boolean; label: string }) => (
  <Switch size="xs" color="teal" checked={checked} readOnly tabIndex={-1} aria-label={label} style={{ pointerEvents: 'none' }} onChange={() => undefined} />
);

export function PreferencesMenu() {
  const tUser = useScopedTranslation('user');
  const tSidebar = useScopedTranslation('sidebar');
  const tUpdater = useScopedTranslation('updater');
  const { i18n } = useTranslation();
  const { setColorScheme } = useMantineColorScheme();
  const scheme = useComputedColorScheme('light');
  const capture = useScreenCaptureProtection();
  const { autoOpenWidget, handleToggleAutoOpenWidget } = useAutoOpenWidget();
  const version = useAppVersion();
  const updater = useUpdater();

  const current = supportedLanguages.find((l) => l.code === normalizeLanguage(i18n.language)) ?? supportedLanguages[0];
  const stateKey = updateStateLabelKey(updater.phase, updater.upToDate);

  return (
    <>
      <Menu.Label>{tUser('preferences')}</Menu.Label>
      <Menu.Item
        closeMenuOnClick={false}
        leftSection={scheme === 'dark' ? <Moon size={16} /> : <Sun size={16} />}
        onClick={() => setColorScheme(scheme === 'dark' ? 'light' : 'dark')}
        data-testid="pref-color-scheme"
      >
        {scheme === 'dark' ? tSidebar('dark') : tSidebar('light')}
      </Menu.Item>

      <Menu.Sub>
        <Menu.Sub.Target>
          <Menu.Sub.Item leftSection={<span aria-hidden="true">{current.flag}</span>} data-testid="pref-language">
            {current.name}
          </Menu.Sub.Item>
        </Menu.Sub.Target>
        <Menu.Sub.Dropdown>
          {supportedLanguages.map((l) => (
            <Menu.Item
              key={l.code}
              leftSection={<span aria-hidden="true">{l.flag}</span>}
              rightSection={l.code === current.code ? <Check size={14} /> : undefined}
              onClick={() => setLanguage(l.code)}
              data-testid={`pref-language-${l.code}`}
            >
              <Text size="sm" fw={l.code === current.code ? 600 : 400}>
                {l.name}
              </Text>
            </Menu.Item>
          ))}
        </Menu.Sub.Dropdown>
      </Menu.Sub>

      <Menu.Sub>
        <Menu.Sub.Target>
          <Menu.Sub.Item leftSection={<MonitorPlay size={16} />} data-testid="pref-screen-sharing">
            <Stack gap={0}>
              <Text size="sm">{tUser('screenSharing')}</Text>
              <Text size="xs" c="dimmed">
                {tUser(screenSharingLabelKey(capture.screenCaptureProtection, capture.widgetScreenCaptureProtection))}
              </Text>
            </Stack>
          </Menu.Sub.Item>
        </Menu.Sub.Target>
        <Menu.Sub.Dropdown>
          <Menu.Item
            closeMenuOnClick={false}
            onClick={() => void capture.handleToggleScreenCapture()}
            rightSection={<ShowSwitch checked={!capture.screenCaptureProtection} label={tUser('screenSharingApp')} />}
            data-testid="pref-capture-main"
          >
            {tUser('screenSharingApp')}
          </Menu.Item>
          <Menu.Item
            closeMenuOnClick={false}
            onClick={() => void capture.handleToggleWidgetScreenCapture()}
            rightSection={<ShowSwitch checked={!capture.widgetScreenCaptureProtection} label={tUser('screenSharingWidget')} />}
            data-testid="pref-capture-widget"
          >
            {tUser('screenSharingWidget')}
          </Menu.Item>
        </Menu.Sub.Dropdown>
      </Menu.Sub>

      <Menu.Item
        closeMenuOnClick={false}
        leftSection={<PictureInPicture2 size={16} />}
        rightSection={<ShowSwitch checked={autoOpenWidget} label={tUser('autoOpenWidget')} />}
        onClick={() => void handleToggleAutoOpenWidget()}
        data-testid="pref-auto-open"
      >
        <Stack gap={0}>
          <Text size="sm">{tUser('autoOpenWidget')}</Text>
          <Text size="xs" c="dimmed">
            {autoOpenWidget ? tUser('autoOpenWidgetOn') : tUser('autoOpenWidgetOff')}
          </Text>
        </Stack>
      </Menu.Item>

      <Menu.Item
        closeMenuOnClick={false}
        disabled={updateCheckDisabled(updater.phase)}
        leftSection={updater.phase === 'checking' ? <Loader size={14} /> : <CircleArrowUp size={16} />}
        rightSection={
          version ? (
            <Badge size="sm" variant="light" color="gray" tt="none" data-testid="app-version">
              v{version}
            </Badge>
          ) : undefined
        }
        onClick={() => updater.checkForUpdate()}
      >
        <Group gap={0}>
          <Stack gap={0}>
            <Text size="sm">{tUpdater('checkForUpdates')}</Text>
            {stateKey && (
              <Text size="xs" c="dimmed">
                {tUpdater(stateKey)}
              </Text>
            )}
          </Stack>
        </Group>
      </Menu.Item>
    </>
  );
}
