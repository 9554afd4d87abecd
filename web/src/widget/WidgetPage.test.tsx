import { act, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { apiFetch } from '../api/apiFetch';
import { authStore } from '../auth/authStore';
import { AuthContext } from '../auth/AuthContext';
import type { AuthState } from '../auth/types';
import type { Buyer, CoachingTurn, StreamingHint } from '../live/types';
import { answerApi, currentLocation, renderScreen, signInStore } from '../testing/screens';
import { buyerDetails, scoreColor } from './parts';
import { resetSizeStateForTests } from './sizeMemory';
import { installWidgetShell, type WidgetShell } from '../testing/widget';
import { WidgetPage } from './WidgetPage';

// The real client against the fake service, watched for what the page sends.
vi.mock('../api/apiFetch', async (importOriginal) => {
  const real = await importOriginal<typeof import('../api/apiFetch')>();
  return { ...real, apiFetch: vi.fn(real.apiFetch) };
});
vi.mock('../api/usage', () => ({ useTrackOnce: vi.fn() }));

const live = vi.hoisted(() => ({
  turns: [] as CoachingTurn[],
  history: [] as CoachingTurn[],
  streamingHint: null as StreamingHint | null,
  pending: new Set<number>(),
  buyers: [] as Buyer[],
  onSessionEnded: undefined as undefined | (() => void),
  version: 0,
  listeners: new Set<() => void>(),
}));
function setLive(change: Partial<typeof live>) {
  Object.assign(live, change);
  live.version++;
  act(() => live.listeners.forEach((l) => l()));
}
vi.mock('../live', async () => {
  const { useSyncExternalStore } = await import('react');
  const useVersion = () =>
    useSyncExternalStore(
      (l) => {
        live.listeners.add(l);
        return () => live.listeners.delete(l);
      },
      () => live.version,
    );
  return {
    useLiveCoaching: (o: { onSessionEnded?: () => void }) => {
      useVersion();
      live.onSessionEnded = o.onSessionEnded;
      return { turns: live.turns, pendingAnchorSeqs: live.pending, streamingHint: live.streamingHint, buyers: live.buyers };
    },
    useCoachingHistory: () => {
      useVersion();
      return { historyTurns: live.history, refetch: () => undefined, isLoading: false };
    },
  };
});

const tip = (id: string, hint: string, createdAt: string, p: Partial<CoachingTurn> = {}): CoachingTurn => ({
  id,
  hint,
  source: 'auto',
  transcriptAnchorSeq: null,
  createdAt,
  ...p,
});

let shell: WidgetShell;
let active: { active: { calendarEventId: string; meetingTitle: string | null; botStatus: string } | null };
const signedIn: AuthState = { isLoggedIn: true, loading: false, accessToken: 'T', signOut: async () => {} };

function renderWidget(auth = signedIn, id = 'evt-1') {
  return renderScreen(
    <AuthContext.Provider value={auth}>
      <WidgetPage />
    </AuthContext.Provider>,
    { path: `/widget/${id}`, route: '/widget/:calendarEventId' },
  );
}

beforeEach(() => {
  localStorage.clear();
  resetSizeStateForTests();
  vi.mocked(apiFetch).mockClear();
  Object.assign(live, { turns: [], history: [], streamingHint: null, pending: new Set(), buyers: [] });
  shell = installWidgetShell();
  signInStore();
  active = { active: { calendarEventId: 'evt-1', meetingTitle: 'Acme renewal', botStatus: 'recording' } };
  answerApi({
    '/live-session/active': () => active,
    '/live-session/evt-1/session-context': { meetingTitle: 'Acme renewal', endedAt: null },
    '/live-session/evt-1/coaching/ask': { hint: 'Ask about budget.' },
  });
});
afterEach(() => {
  shell.uninstall();
  authStore.setState({ accessToken: null, orgId: null });
  vi.useRealTimers();
});

describe('the latest tip', () => {
  it('shows the newest auto tip, live or from the history, without the history duplicate', async () => {
    live.turns = [tip('t2', 'Live tip at 10:02', '2026-12-16T10:02:00Z')];
    live.history = [tip('t2', 'Live tip at 10:02', '2026-12-16T10:02:00Z'), tip('h1', 'Older tip', '2026-12-16T10:01:00Z')];
    renderWidget();
    expect(await screen.findByText('Live tip at 10:02')).toBeInTheDocument();
    expect(screen.queryByText('Older tip')).toBeNull();
    expect(screen.getByText('Zuvo tip')).toBeInTheDocument();
  });

  it('shows the tip being written, and "Generating…" over the previous tip while one is pending', async () => {
    live.streamingHint = { kind: 'auto.hint', id: 's', hint: 'Half a tip', createdAt: '2026-12-16T10:03:00Z', generationId: 1, transcriptAnchorSeq: null };
    renderWidget();
    expect(await screen.findByText('Half a tip')).toBeInTheDocument();
    setLive({ streamingHint: null, turns: [tip('t1', 'Finished tip', '2026-12-16T10:03:00Z')], pending: new Set([4]) });
    expect(await screen.findByText('Finished tip')).toBeInTheDocument();
    expect(screen.getByText('Generating…')).toBeInTheDocument();
  });

  it('shows no card for an empty tip', async () => {
    live.turns = [tip('t1', '', '2026-12-16T10:03:00Z')];
    renderWidget();
    expect(await screen.findByText('Listening...')).toBeInTheDocument();
    expect(screen.queryByText('Zuvo tip')).toBeNull();
  });
});

describe('asking the coach', () => {
  it.each([
    ['an answer with a hint', { hint: 'Ask about budget.' }, 'Ask about budget.', false],
    ['an answer without a hint', {}, null, true],
    ['an answer with a null hint', { hint: null }, null, true],
    ['an answer with an empty hint', { hint: '' }, null, false],
    ['a failed request', new Error('API 500'), null, true],
    ['an answer that is not JSON', new Response('<html>', { status: 200 }), null, true],
  ])('%s', async (_name, answer, shown, noResponse) => {
    let release!: () => void;
    const gate = new Promise<void>((r) => (release = r));
    answerApi({
      '/live-session/active': () => active,
      '/live-session/evt-1/session-context': { meetingTitle: 'Acme renewal', endedAt: null },
      '/live-session/evt-1/coaching/ask': () => gate.then(() => answer),
    });
    renderWidget();
    fireEvent.click(await screen.findByRole('button', { name: 'Answer that' }));
    expect(await screen.findByText('How should I respond to what they just said?', { selector: 'div' })).toBeInTheDocument();
    expect(screen.getByText('Thinking…')).toBeInTheDocument();
    // A second question while one is posting is dropped.
    expect(screen.getByRole('button', { name: 'Recap' })).toBeDisabled();
    await act(async () => release());
    await waitFor(() => expect(screen.queryByText('Thinking…')).toBeNull());
    if (shown) expect(screen.getByText(shown)).toBeInTheDocument();
    expect(screen.queryByText('No response') !== null).toBe(noResponse);
    const posts = vi.mocked(apiFetch).mock.calls.filter(([p]) => p.includes('/coaching/ask'));
    expect(posts).toHaveLength(1);
    expect(JSON.parse(String(posts[0][2]?.body))).toEqual({
      organizationId: 'org_1',
      message: 'How should I respond to what they just said?',
    });
  });

  it('encodes the meeting id in the ask path', async () => {
    answerApi({
      '/live-session/active': () => active,
      '*': { hint: 'ok' },
    });
    renderWidget(signedIn, encodeURIComponent('a/b?c'));
    fireEvent.click(await screen.findByRole('button', { name: 'Recap' }));
    await screen.findByText('ok');
    const post = vi.mocked(apiFetch).mock.calls.find(([, , init]) => init?.method === 'POST');
    expect(post?.[0]).toBe('/live-session/a%2Fb%3Fc/coaching/ask');
  });

  it('signed out: no input, the quick questions disabled, "Listening..."', async () => {
    authStore.setState({ accessToken: null, orgId: null });
    renderWidget({ ...signedIn, isLoggedIn: false, accessToken: null });
    expect(await screen.findByText('Listening...')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Answer that' })).toBeDisabled();
    expect(screen.queryByPlaceholderText('Ask Zuvo anything about this call…')).toBeNull();
  });

  it('shows "Connecting…" while the sign-in state loads', async () => {
    renderWidget({ ...signedIn, loading: true });
    expect(await screen.findByText('Connecting…')).toBeInTheDocument();
  });
});

describe('the session and the header', () => {
  it('ends when the active meeting was this one and then is another; shows the title meanwhile', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    renderWidget();
    expect(await screen.findByText('Acme renewal')).toBeInTheDocument();
    expect(screen.getByText("I'll surface a play when something important happens.")).toBeInTheDocument();
    active = { active: null };
    await act(async () => vi.advanceTimersByTime(15_000));
    await waitFor(() => expect(screen.getByText('Session ended')).toBeInTheDocument());
    expect(screen.queryByText("I'll surface a play when something important happens.")).toBeNull();
  });

  it('does not end for a poll that never named this meeting', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    active = { active: { calendarEventId: 'other', meetingTitle: null, botStatus: 'recording' } };
    renderWidget();
    expect(await screen.findByText('Listening...')).toBeInTheDocument();
    active = { active: null };
    await act(async () => vi.advanceTimersByTime(15_000));
    await act(async () => {});
    expect(screen.getByText('Listening...')).toBeInTheDocument();
  });

  it('ends on the stream end', async () => {
    renderWidget();
    await screen.findByText('Listening...');
    act(() => live.onSessionEnded?.());
    expect(await screen.findAllByText('Session ended')).not.toHaveLength(0);
  });

  it('counts new live turns on the pill and clears them on expanding', async () => {
    renderWidget();
    fireEvent.click(await screen.findByRole('button', { name: 'Hide' }));
    await waitFor(() => expect(screen.queryByRole('button', { name: 'Hide' })).toBeNull());
    const ask = screen.getByRole('button', { name: /^Ask\d*$/ });
    setLive({ turns: [1, 2, 3].map((i) => tip(`t${i}`, `tip ${i}`, '2026-12-16T10:00:00Z')) });
    expect(within(ask).getByText('3')).toBeInTheDocument();
    fireEvent.click(ask);
    const hide = await screen.findByRole('button', { name: 'Hide' });
    expect(within(hide).queryByText('3')).toBeNull();
    fireEvent.click(hide);
    expect(await screen.findByRole('button', { name: 'Ask' })).toBeInTheDocument();
  });

  it('switches the look and remembers it', async () => {
    renderWidget();
    fireEvent.click(await screen.findByRole('button', { name: 'Switch to normal view' }));
    expect(localStorage.getItem('widget-mode')).toBe('normal');
    expect(await screen.findByRole('button', { name: 'Switch to glass view' })).toBeInTheDocument();
  });

  it('the header is the drag region, its buttons are not; close and open-in-app reach the shell', async () => {
    shell.on('open_live_session_window', () => null);
    renderWidget();
    const close = await screen.findByRole('button', { name: 'Close' });
    const header = close.closest('[data-vtr-drag-region]');
    expect(header).not.toBeNull();
    // The shell's drag region listens on the document: a stopped press never gets there.
    const pressed = vi.fn();
    document.addEventListener('mousedown', pressed);
    fireEvent.mouseDown(close);
    expect(pressed).not.toHaveBeenCalled();
    fireEvent.mouseDown(header!);
    expect(pressed).toHaveBeenCalledOnce();
    document.removeEventListener('mousedown', pressed);
    fireEvent.click(close);
    fireEvent.click(screen.getByRole('button', { name: 'Open in Vantiro' }));
    await waitFor(() => expect(shell.callsOf('plugin:window|close')).toHaveLength(1));
    expect(shell.callsOf('open_live_session_window')).toEqual([{ calendarEventId: 'evt-1' }]);
  });
});

describe('ready and navigation', () => {
  it('sends widget:ready after the first frame and follows widget:navigate', async () => {
    renderWidget();
    await waitFor(() => expect(shell.callsOf('plugin:event|emit')).toContainEqual({ event: 'widget:ready', payload: null }));
    act(() => shell.emit('widget:navigate', { calendarEventId: '' }));
    expect(currentLocation()).toBe('/widget/evt-1');
    act(() => shell.emit('widget:navigate', { calendarEventId: 'evt-2' }));
    await waitFor(() => expect(currentLocation()).toBe('/widget/evt-2'));
  });
});

describe('buyers', () => {
  it.each([
    [90, 'teal'],
    [89, 'green'],
    [80, 'green'],
    [79, 'yellow'],
    [75, 'yellow'],
    [74, 'red'],
  ])('score %i is %s', (score, color) => expect(scoreColor(score)).toBe(color));

  it('expands one buyer at a time; a buyer with only a name cannot be expanded', async () => {
    live.buyers = [
      { name: 'Ana', jobTitle: 'CFO', compatibilityLevel: 'High', do: 'Lead with numbers', compatibilityScore: 91 },
      { name: 'Bo', dont: 'Rush the demo' },
      { name: 'Cy' },
    ];
    renderWidget();
    expect(await screen.findByText("Who's on")).toBeInTheDocument();
    expect(buyerDetails(live.buyers[0])).toBe('CFO · High');
    fireEvent.click(screen.getByText('Ana'));
    expect(screen.getByText('Lead with numbers')).toBeInTheDocument();
    fireEvent.click(screen.getByText('Bo'));
    expect(screen.queryByText('Lead with numbers')).toBeNull();
    expect(screen.getByText('Rush the demo')).toBeInTheDocument();
    expect(screen.getByText('Cy').closest('button')).toBeDisabled();
    fireEvent.click(screen.getByText("Who's on"));
    expect(screen.queryByText('Ana')).toBeNull();
  });
});
