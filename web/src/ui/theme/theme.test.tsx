import { act, fireEvent, render, screen } from '@testing-library/react';
import { Button, Loader, MantineProvider, Modal, useMantineColorScheme } from '@mantine/core';
import '../../testing/kit';
import { appTheme } from './appTheme';
import { chipLabelClass } from './chipClasses';
import { COLOR_SCHEME_STORAGE_KEY, createColorSchemeManager, DEFAULT_COLOR_SCHEME } from './colorScheme';

function SchemeSwitch() {
  const { setColorScheme } = useMantineColorScheme();
  return <button onClick={() => setColorScheme('light')}>light</button>;
}

function renderApp() {
  return render(
    <MantineProvider theme={appTheme} colorSchemeManager={createColorSchemeManager()} defaultColorScheme={DEFAULT_COLOR_SCHEME}>
      <SchemeSwitch />
    </MantineProvider>,
  );
}

const scheme = () => document.documentElement.getAttribute('data-mantine-color-scheme');

describe('colour scheme', () => {
  afterEach(() => localStorage.clear());

  it('starts dark when nothing is stored', () => {
    renderApp();
    expect(scheme()).toBe('dark');
  });

  it('stores a switch and follows the other window through the storage event', () => {
    renderApp();
    fireEvent.click(screen.getByText('light'));
    expect(scheme()).toBe('light');
    expect(localStorage.getItem(COLOR_SCHEME_STORAGE_KEY)).toBe('light');

    act(() => {
      localStorage.setItem(COLOR_SCHEME_STORAGE_KEY, 'dark');
      window.dispatchEvent(
        new StorageEvent('storage', { key: COLOR_SCHEME_STORAGE_KEY, newValue: 'dark', storageArea: localStorage }),
      );
    });
    expect(scheme()).toBe('dark');

    act(() => {
      window.dispatchEvent(new StorageEvent('storage', { key: 'other-key', newValue: 'light', storageArea: localStorage }));
    });
    expect(scheme()).toBe('dark');
  });

  it('uses a stored light scheme', () => {
    localStorage.setItem(COLOR_SCHEME_STORAGE_KEY, 'light');
    renderApp();
    expect(scheme()).toBe('light');
  });
});

describe('theme defaults', () => {
  const kit = (ui: React.ReactNode) => render(<MantineProvider theme={appTheme}>{ui}</MantineProvider>);

  it('draws the own spinner by default, with its own drawing ids per loader', () => {
    kit(
      <>
        <Loader />
        <Button loading>Save</Button>
      </>,
    );
    const loaders = [...document.querySelectorAll('svg[role="img"][aria-label="Loading"]')];
    expect(loaders).toHaveLength(2);
    const ids = loaders.map((l) => l.querySelector('linearGradient')?.id);
    expect(ids[0]).toMatch(/^vntCore/);
    expect(new Set(ids).size).toBe(2);
  });

  it('a modal of size 3xl is 1400 px wide at most', () => {
    kit(
      <Modal opened onClose={() => {}} size="3xl" title="t">
        body
      </Modal>,
    );
    const root = document.querySelector('.mantine-Modal-root') as HTMLElement;
    expect(root.style.getPropertyValue('--modal-size')).toBe('1400px');
  });

  it('light chips of unlisted colours look gray', () => {
    expect(chipLabelClass('light', 'red')).toBe(chipLabelClass('light', 'gray'));
    expect(chipLabelClass('light', 'green')).toContain('emerald');
    expect(chipLabelClass('filled', 'violet')).toContain('dark:!bg-[#10203d]');
  });
});
