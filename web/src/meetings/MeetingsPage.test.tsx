import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fireEvent, screen, waitFor, within } from '@testing-library/react';
import { authStore } from '../auth/authStore';
import { MeetingsPage } from './MeetingsPage';
import { activeSessionStore } from './activeSessionStore';
import { answerApi, currentLocation, currentNavState, renderScreen, signInStore } from '../testing/screens';

vi.mock('../platform/bridge', async (orig) => ({ ...(await orig<typeof import('../platform/bridge')>()), invoke: vi.fn(async () => null) }));

const HOUR = 3_600_000;
const iso = (ms: number) => new Date(ms).toISOString();
const now = Date.now();

const sessions = [
  { botId: 'live', calendarEventId: 'evt-live', title: 'Acme discovery', startAt: iso(now - 10 * 60_000), botStatus: 'recording', hasRecording: false, meetingPlatform: 'zoom', canView: true },
  { botId: 'done', calendarEventId: 'evt-done', title: 'Renewal', startAt: iso(now - 30 * HOUR), endAt: iso(now - 29 * HOUR), botStatus: 'ended', hasRecording: true, meetingPlatform: 'teams', canView: true },
  { botId: 'nocredit', calendarEventId: 'evt-nc', title: 'Demo', startAt: iso(now - 80 * HOUR), botStatus: 'cancelled', cancelledReason: 'credits_exhausted', canView: true },
  // An older service's row: unknown status, most fields missing.
  { botId: 'odd', botStatus: 'paused_by_host' },
  'not a meeting',
];

const base = {
  '/live-session/history': { sessions },
  '/live-session/active': { active: { calendarEventId: 'evt-live', meetingTitle: null, botStatus: 'recording' } },
  '/live-session/credits': { eligible: true, reasons: [], isOrgAdmin: false },
};

beforeEach(() => {
  signInStore();
  sessionStorage.clear();
  activeSessionStore.setState({ activeCalendarEventId: null, sessionTitle: null });
});
afterEach(() => authStore.getState().reset());

describe('meetings page', () => {
  it('lists the meetings with their statuses, grouped, and tolerates odd rows', async () => {
    answerApi(base);
    renderScreen(<MeetingsPage />);
    expect(await screen.findByText('Acme discovery')).toBeInTheDocument();
    expect(screen.getByTestId('meetings-total')).toHaveTextContent('4 total');
    // Status pills: known labels, the cancelled reason, and the raw text of an unknown status.
    expect(screen.getAllByText('Live').length).toBeGreaterThan(0);
    expect(screen.getByText('Completed')).toBeInTheDocument();
    expect(screen.getByText('No credits')).toBeInTheDocument();
    expect(screen.getByText('paused_by_host')).toBeInTheDocument();
    expect(screen.getByText('Untitled Meeting')).toBeInTheDocument();
    expect(screen.getByText('Recording')).toBeInTheDocument();
    // The running meeting is recorded for the live page's title.
    await waitFor(() => expect(activeSessionStore.getState()).toMatchObject({ activeCalendarEventId: 'evt-live', sessionTitle: 'Live session' }));
    // No meeting is scheduled: the hint about the next 24 hours shows.
    expect(screen.getByLabelText('No meetings in the next 24 hours')).toBeInTheDocument();
  });

  it('"Open Live" passes the row to the live page; "Recording" opens the analysis tab', async () => {
    answerApi(base);
    renderScreen(<MeetingsPage />);
    fireEvent.click(await screen.findByRole('button', { name: 'Open Live' }));
    expect(currentLocation()).toBe('/live/evt-live');
    expect(currentNavState()).toMatchObject({ botStatus: 'recording', title: 'Acme discovery' });
    expect(activeSessionStore.getState().sessionTitle).toBe('Acme discovery');
  });

  it('opens the analysis tab from the recording badge', async () => {
    answerApi(base);
    renderScreen(<MeetingsPage />);
    fireEvent.click(await screen.findByText('Recording'));
    expect(currentLocation()).toBe('/live/evt-done?tab=analysis');
  });

  it.each([
    ['an empty history', { sessions: [] }, 'No meetings yet'],
    ['a reply without a list', {}, 'No meetings yet'],
    ['a failed request', new Error('API 500: /live-session/history?organizationId=org_1 — boom'), 'API 500: /live-session/history?organizationId=org_1 — boom'],
    ['a failure without a message', new Error(''), 'Failed to load meetings.'],
    ['a body that is not JSON', new Response('<html>', { status: 200 }), 'Unexpected token'],
  ])('%s shows its state, never a blank page', async (_, reply, text) => {
    answerApi({ ...base, '/live-session/history': reply });
    renderScreen(<MeetingsPage />);
    expect(await screen.findByText(new RegExp(text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')))).toBeInTheDocument();
    expect(screen.getByText('Meetings')).toBeInTheDocument();
  });

  it('before the bootstrap the history is not asked for', async () => {
    answerApi(base);
    authStore.setState({ bootstrapped: false });
    renderScreen(<MeetingsPage />);
    expect(await screen.findByText('No meetings yet')).toBeInTheDocument();
  });

  it('explains why coaching is unavailable, and stays dismissed for the run', async () => {
    answerApi({ ...base, '/live-session/credits': { eligible: false, reasons: ['no_team_config', 'credits_exhausted', 'future_reason'], isOrgAdmin: true } });
    const { unmount } = renderScreen(<MeetingsPage />);
    const alert = await screen.findByTestId('coaching-blocked');
    expect(within(alert).getByText('Coaching unavailable')).toBeInTheDocument();
    expect(within(alert).getAllByRole('listitem').map((li) => li.textContent)).toEqual([
      "Real-time coaching isn't turned on for your team yet. Enable it for your team in Settings on the web app.",
      'Your live session minutes are used up for this billing period. Coaching will resume when credits renew.',
    ]);
    fireEvent.click(within(alert).getByRole('button', { name: 'Dismiss' }));
    expect(screen.queryByTestId('coaching-blocked')).toBeNull();
    expect(sessionStorage.getItem('coachingBlockedAlert:org_1')).toBe('1');
    unmount();
    renderScreen(<MeetingsPage />);
    await screen.findByText('Acme discovery');
    expect(screen.queryByTestId('coaching-blocked')).toBeNull();
  });

  it('deletes the selected finished meetings and reports a partial result', async () => {
    const deleteCalls: unknown[] = [];
    answerApi({
      ...base,
      '/live-session/history/delete': (init: RequestInit | undefined) => {
        deleteCalls.push(JSON.parse(String(init?.body)));
        return { deleted: 1, skipped: 1 };
      },
    });
    renderScreen(<MeetingsPage />);
    await screen.findByText('Renewal');
    const rowBoxes = screen.getAllByRole('checkbox', { name: 'Select row' });
    // The running meeting and the one without a start cannot be selected.
    const enabled = rowBoxes.filter((b) => !(b as HTMLInputElement).disabled);
    expect(enabled).toHaveLength(2);
    enabled.forEach((b) => fireEvent.click(b));
    expect(screen.getByTestId('delete-selection-bar')).toHaveTextContent('2 selected');
    fireEvent.click(screen.getByRole('button', { name: 'Delete' }));
    expect(await screen.findByText('2 meetings will be removed from your history.')).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: 'Delete permanently' }));
    expect(await screen.findByText('1 deleted, 1 could not be deleted')).toBeInTheDocument();
    expect(deleteCalls).toEqual([{ organizationId: 'org_1', botIds: ['done', 'nocredit'] }]);
    await waitFor(() => expect(screen.queryByTestId('delete-selection-bar')).toBeNull());
  });

  it('a failed delete keeps the selection and the dialog', async () => {
    answerApi({ ...base, '/live-session/history/delete': new Error('API 500') });
    renderScreen(<MeetingsPage />);
    await screen.findByText('Renewal');
    fireEvent.click(screen.getAllByRole('checkbox', { name: 'Select row' }).find((b) => !(b as HTMLInputElement).disabled)!);
    fireEvent.click(screen.getByRole('button', { name: 'Delete' }));
    fireEvent.click(await screen.findByRole('button', { name: 'Delete permanently' }));
    expect(await screen.findByText('Could not delete meetings. Nothing was changed.')).toBeInTheDocument();
    expect(screen.getByTestId('delete-selection-bar')).toHaveTextContent('1 selected');
    expect(screen.getByRole('button', { name: 'Delete permanently' })).toBeInTheDocument();
  });

  it('empties the selection when the search changes', async () => {
    answerApi(base);
    renderScreen(<MeetingsPage />);
    await screen.findByText('Renewal');
    fireEvent.click(screen.getAllByRole('checkbox', { name: 'Select row' }).find((b) => !(b as HTMLInputElement).disabled)!);
    expect(screen.getByTestId('delete-selection-bar')).toBeInTheDocument();
    fireEvent.change(screen.getByRole('textbox', { name: 'Search' }), { target: { value: 'ren' } });
    await waitFor(() => expect(screen.queryByTestId('delete-selection-bar')).toBeNull());
    expect(screen.queryByText('Acme discovery')).toBeNull();
    expect(screen.getByText('Renewal')).toBeInTheDocument();
  });
});
