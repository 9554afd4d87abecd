import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, fireEvent, screen, waitFor } from '@testing-library/react';
import { AuthContext } from '../../auth/AuthContext';
import { authStore } from '../../auth/authStore';
import { installRecordShell, type RecordShell } from '../../testing/recordShell';
import { answerApi, currentLocation, renderScreen, signInStore } from '../../testing/screens';
import { SIDEBAR_COLLAPSED_KEY } from './useSidebarCollapse';
import { ShellLayout } from './ShellLayout';

vi.mock('../../live', () => ({ useAnalysisReadyWatcher: vi.fn() }));

let shell: RecordShell;
const signOut = vi.fn(async () => undefined);

function renderShell(usage: unknown = { liveSession: { minutesAllocated: 120, minutesRemaining: 25, minutesUsed: 95 }, hasRealtimeCoachAddon: true }, active: unknown = { active: null }) {
  answerApi({
    '/usage': usage,
    '/live-session/active': active,
    '/auth/me': { isLoggedIn: true, user: { userId: 'u1', email: 'dana@x.io', firstName: 'Dana', lastName: 'Reyes' } },
    '/workspaces': {
      workspaces: [
        { membership: { organization_id: 'org_1', role_title: '' }, organization: { name: 'Acme' } },
        { membership: { organization_id: 'org_2', role_title: '' }, organization: { name: 'Northwind' } },
      ],
    },
  });
  return renderScreen(
    <AuthContext.Provider value={{ isLoggedIn: true, loading: false, accessToken: 'T', signOut }}>
      <ShellLayout />
    </AuthContext.Provider>,
  );
}

beforeEach(() => {
  shell = installRecordShell();
  shell.on('set_screen_capture_protection', () => null);
  shell.on('plugin:app|version', () => '0.8.3');
  signInStore();
  localStorage.clear();
});
afterEach(() => {
  shell.uninstall();
  authStore.getState().reset();
});

describe('application shell', () => {
  it('shows the user with the remaining minutes, low in orange', async () => {
    renderShell();
    expect(await screen.findByTestId('usage-label')).toHaveTextContent('25 min left');
    expect(screen.getByTestId('credits-ring')).toHaveAttribute('data-ring-color', 'orange');
    expect(screen.getByTestId('credits-ring')).toHaveAttribute('data-ring-value', '21');
    expect(screen.getByText('Dana Reyes')).toBeInTheDocument();
  });

  it('a failed usage query shows no credits', async () => {
    renderShell(new Error('API 500'));
    await screen.findByText('Dana Reyes');
    await waitFor(() => expect(screen.queryByTestId('usage-label')).toBeNull());
    expect(screen.queryByTestId('credits-ring')).toBeNull();
  });

  it('shows the live badge of the active meeting, with the fallback title', async () => {
    renderShell(undefined, { active: { calendarEventId: 'evt-9', meetingTitle: '   ', botStatus: 'recording' } });
    const badge = await screen.findByTestId('live-session-badge');
    expect(badge).toHaveTextContent('Live session');
    fireEvent.click(badge);
    expect(currentLocation()).toBe('/live/evt-9');
  });

  it('applies both stored protections at mount', async () => {
    shell.files.set('settings.json', new Map([['settings', { screenCaptureProtection: false }]]));
    renderShell();
    await waitFor(() =>
      expect(shell.callsOf('set_screen_capture_protection')).toEqual([
        { label: 'main', protected: false },
        { label: 'widget', protected: true },
      ]),
    );
  });

  it('navigate-to-live opens the meeting even when focusing the window is refused', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    shell.on('plugin:window|unminimize', () => {
      throw 'Command plugin:window|unminimize not allowed by ACL';
    });
    renderShell();
    await screen.findByText('Dana Reyes');
    await waitFor(() => expect(shell.callsOf('plugin:event|listen')).toContainEqual({ event: 'navigate-to-live' }));
    await act(async () => shell.emit('navigate-to-live', { calendarEventId: '' }));
    expect(currentLocation()).toBe('/');
    await act(async () => shell.emit('navigate-to-live', { calendarEventId: 'evt-7' }));
    await waitFor(() => expect(currentLocation()).toBe('/live/evt-7'));
    expect(warn).toHaveBeenCalledWith('Could not unminimize/focus window:', 'Command plugin:window|unminimize not allowed by ACL');
  });

  it('collapsing the sidebar is remembered', async () => {
    renderShell();
    await screen.findByText('Dana Reyes');
    fireEvent.click(screen.getByTestId('sidebar-toggle'));
    expect(localStorage.getItem(SIDEBAR_COLLAPSED_KEY)).toBe('true');
    expect(screen.getByTestId('app-sidebar')).toHaveAttribute('data-collapsed', 'true');
  });

  it('a workspace change lands on /sessions and is stored in the sign-in record', async () => {
    renderShell();
    fireEvent.click(await screen.findByText('Acme'));
    fireEvent.click(await screen.findByText('Northwind'));
    expect(authStore.getState().orgId).toBe('org_2');
    expect(currentLocation()).toBe('/sessions');
    await waitFor(() => expect((shell.files.get('session-127-0-0-1-8787.json')?.get('session') as { orgId?: string })?.orgId).toBe('org_2'));
  });
});
