import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, fireEvent, screen, waitFor } from '@testing-library/react';
import { authStore } from '../auth/authStore';
import type { TranscriptChunk } from '../live/types';
import { installFakeShell, type FakeShell } from '../testing/fakeShell';
import { installFakeStreams, type FakeStreams, type StreamKind } from '../testing/fakeStreams';
import { answerApi, currentLocation, renderScreen, signInStore } from '../testing/screens';
import { LiveSessionPage } from './LiveSessionPage';

vi.mock('../api/usage', () => ({ useTrackOnce: vi.fn() }));

// The page's real stream hooks connect through the fake shell's relay; the test sends the events.
let shell: FakeShell;
let streams: FakeStreams;
function startShell(opening: StreamKind[] = ['coaching', 'transcript']) {
  shell?.uninstall();
  shell = installFakeShell();
  streams = installFakeStreams(shell, opening);
}
const streamsOpen = () => waitFor(() => expect(streams.isOpen('coaching') && streams.isOpen('transcript')).toBe(true));
const sendChunks = (...chunks: TranscriptChunk[]) => chunks.forEach((c) => streams.send('transcript', 'transcript.chunk', c));
/** Tip `n`, anchored at transcript line `anchor`, as the coaching stream sends it. */
const sendTip = (n: number, anchor: number) =>
  streams.send('coaching', 'coaching.turn', {
    source: 'auto',
    generationId: n,
    transcriptAnchorSeq: anchor,
    suggestionText: `tip ${n}`,
    createdAt: new Date(Date.UTC(2025, 0, 1, 10, n)).toISOString(),
  });
/** A tip being written: its generation starts, then its first text arrives. */
const sendStreamingTip = (generationId: number, text: string, anchor: number | null) => {
  streams.send('coaching', 'coaching.pending', { source: 'auto', generationId, transcriptAnchorSeq: anchor });
  streams.send('coaching', 'coaching.delta', { delta: text, generationId, transcriptAnchorSeq: anchor });
};

const chunk = (seq: number, p: Partial<TranscriptChunk> = {}): TranscriptChunk => ({
  chunkSeq: seq,
  speakerId: 'spk_sam',
  speakerName: 'Sam Lee',
  isRep: null,
  startMs: seq * 1500,
  endMs: null,
  text: `line ${seq}`,
  ...p,
});

const context = (p: Record<string, unknown> = {}) => ({
  botStatus: 'recording',
  startedAt: new Date(Date.now() - 65_000).toISOString(),
  meetingTitle: 'Acme discovery',
  methodology: 'MEDDPICC',
  callType: null,
  repSpeakerId: 'spk_rep',
  endedAt: null,
  ...p,
});

function answers(ctx: unknown = context(), active: unknown = { active: { calendarEventId: 'evt-1', meetingTitle: null, botStatus: 'recording' } }) {
  answerApi({
    '/live-session/evt-1/session-context': ctx,
    '/live-session/active': active,
    '/live-session/evt-1/coaching/history': [],
    // No review of this meeting yet.
    '/live-session/evt-1/session-review': {},
    '/live-session/evt-1/coaching/ask': (init: RequestInit | undefined) => ({ askId: 'q1', hint: `Answer to: ${JSON.parse(String(init?.body)).message}` }),
  });
}

const open = (path = '/live/evt-1') => renderScreen(<LiveSessionPage />, { path, route: '/live/:calendarEventId' });

beforeEach(() => {
  signInStore();
  startShell();
  vi.spyOn(console, 'log').mockImplementation(() => {});
});
afterEach(() => {
  vi.restoreAllMocks();
  shell.uninstall();
  authStore.getState().reset();
});

describe('live session page', () => {
  it('waits for the context without navigation state, then shows the live tab', async () => {
    let release!: (v: unknown) => void;
    answerApi({
      '/live-session/evt-1/session-context': () => new Promise((r) => (release = r)),
      '/live-session/active': { active: null },
    });
    open();
    expect(await screen.findByTestId('live-content-loading')).toBeInTheDocument();
    expect(screen.queryByText('Live', { selector: 'span' })).toBeNull();
    await act(async () => release(context()));
    expect(await screen.findByTestId('live-coaching-panel')).toBeInTheDocument();
    expect(screen.getByTestId('live-session-title')).toHaveTextContent('Acme discovery');
    expect(screen.getByTestId('live-session-status')).toHaveTextContent('Live');
    expect(screen.getByText('1 UNSET')).toBeInTheDocument();
    expect(screen.getByLabelText('Session duration').textContent).toMatch(/^01:0\d$/);
  });

  it.each([
    ['?tab=analysis', 'a running meeting', context(), 'Session review will be available after the call ends.'],
    ['?tab=summary', 'a running meeting', context(), 'No summary for this call'],
    ['?tab=live', 'an ended meeting', context({ botStatus: 'ended', endedAt: new Date().toISOString() }), 'Session review will be available after the call ends.'],
    ['', 'a failed meeting', context({ botStatus: 'failed' }), 'Session review will be available after the call ends.'],
  ])('tab %j of %s shows its empty state, URL unchanged', async (search, _what, ctx, text) => {
    answers(ctx);
    open(`/live/evt-1${search}`);
    expect(await screen.findByText(text)).toBeInTheDocument();
    expect(currentLocation()).toBe(`/live/evt-1${search}`);
  });

  it('a failing context still shows the tabs', async () => {
    answerApi({ '/live-session/evt-1/session-context': new Error('API 500'), '/live-session/active': { active: null } });
    open();
    expect(await screen.findByTestId('live-coaching-panel')).toBeInTheDocument();
    expect(screen.getByTestId('live-session-title')).toHaveTextContent('Live Session');
    expect(screen.getByLabelText('Session duration')).toHaveTextContent('--:--');
  });

  it('session.ended from the stream freezes the clock at "Ended"', async () => {
    answers(context(), { active: null });
    open();
    await screen.findByTestId('live-coaching-panel');
    await streamsOpen();
    streams.send('coaching', 'session.ended', {});
    expect(screen.getByTestId('live-session-status')).toHaveTextContent('Ended');
    // The poll never reported this meeting: the live tab stays.
    expect(screen.getByTestId('live-coaching-panel')).toBeInTheDocument();
  });

  it('choosing a tab writes the query parameter', async () => {
    answers();
    open('/live/evt-1?x=1');
    await screen.findByTestId('live-coaching-panel');
    fireEvent.click(screen.getByText('Summary'));
    expect(currentLocation()).toBe('/live/evt-1?x=1&tab=summary');
  });
});

describe('live coaching panel', () => {
  it('steps through the tips and shows the streaming tip first', async () => {
    answers();
    open();
    await screen.findByTestId('live-coaching-panel');
    await streamsOpen();
    sendChunks(chunk(1), chunk(2), chunk(3));
    sendTip(1, 1);
    sendTip(2, 2);
    sendTip(3, 3);
    expect(screen.getByTestId('tip-count')).toHaveTextContent('03');
    expect(screen.getByTestId('tip-position')).toHaveTextContent('3 / 3');
    expect(screen.getByTestId('tip-label')).toHaveTextContent('Latest tip');
    expect(screen.getByTestId('tip-text')).toHaveTextContent('tip 3');
    fireEvent.click(screen.getByRole('button', { name: 'Previous tip' }));
    expect(screen.getByTestId('tip-position')).toHaveTextContent('2 / 3');
    expect(screen.getByTestId('tip-label')).toHaveTextContent('Earlier tip');
    expect(screen.getByTestId('tip-text')).toHaveTextContent('tip 2');
    fireEvent.click(screen.getByRole('button', { name: 'Next tip' }));
    expect(screen.getByTestId('tip-label')).toHaveTextContent('Latest tip');
    expect(screen.getAllByTestId('inline-tip')).toHaveLength(3);

    // A fourth tip while following the latest; then a tip being streamed.
    sendTip(4, 3);
    expect(screen.getByTestId('tip-position')).toHaveTextContent('4 / 4');
    fireEvent.click(screen.getByRole('button', { name: 'Previous tip' }));
    sendStreamingTip(9, 'partial tip', 3);
    expect(screen.getByTestId('tip-text')).toHaveTextContent('partial tip');
    expect(screen.getByTestId('tip-position')).toHaveTextContent('3 / 4');
    expect(screen.getByTestId('tip-label')).toHaveTextContent('Earlier tip');
  });

  it('without tips the card listens; a streaming tip shows 0 / 0', async () => {
    answers();
    open();
    await screen.findByTestId('live-coaching-panel');
    expect(screen.getByTestId('tip-card')).toHaveAttribute('data-state', 'empty');
    expect(screen.getByText('Zuvo is listening')).toBeInTheDocument();
    expect(screen.getByTestId('tip-count')).toHaveTextContent('00');
    expect(screen.getByText('Waiting for conversation')).toBeInTheDocument();
    await streamsOpen();
    sendStreamingTip(1, 'first', null);
    expect(screen.getByTestId('tip-position')).toHaveTextContent('0 / 0');
    expect(screen.getByTestId('tip-label')).toHaveTextContent('Latest tip');
  });

  it('shows the skeleton while the transcript connects', async () => {
    startShell(['coaching']);
    answers();
    open();
    expect(await screen.findByTestId('transcript-skeleton')).toBeInTheDocument();
  });

  it('marks only the user\'s lines, with isRep winning over the speaker id', async () => {
    answers();
    open();
    await streamsOpen();
    sendChunks(chunk(1, { speakerId: 'spk_rep', speakerName: 'Dana', isRep: false }), chunk(2, { speakerId: 'spk_rep', speakerName: 'Dana', isRep: null }), chunk(3, { isRep: true }));
    streams.send('coaching', 'coaching.pending', { source: 'auto', generationId: 1, transcriptAnchorSeq: 1 });
    const lines = await screen.findAllByTestId('transcript-line');
    expect(lines.map((l) => l.textContent?.includes('You'))).toEqual([false, true, true]);
    expect(lines[0].textContent).toContain('00:01');
    expect(screen.getByTestId('pending-tip')).toHaveTextContent('Zuvo is generating a suggestion…');
  });

  it('asks the coach: the question shows, then the answer; chips hide with the thread', async () => {
    answers();
    open();
    await screen.findByTestId('live-coaching-panel');
    const box = screen.getByRole('textbox', { name: 'Ask Zuvo' });
    fireEvent.click(screen.getByText('What should I ask next?'));
    expect(box).toHaveValue("What's the best next question to ask given where the conversation is?");
    fireEvent.change(box, { target: { value: '   ' } });
    fireEvent.keyDown(box, { key: 'Enter' });
    expect(screen.queryByTestId('ask-thread')).toBeNull();
    fireEvent.change(box, { target: { value: 'How do I handle price?' } });
    fireEvent.keyDown(box, { key: 'Enter' });
    expect(await screen.findByTestId('ask-thread')).toBeInTheDocument();
    expect(screen.getByText('How do I handle price?')).toBeInTheDocument();
    expect(await screen.findByText('Answer to: How do I handle price?')).toBeInTheDocument();
    expect(screen.queryByTestId('ask-chips')).toBeNull();
    expect(box).toHaveValue('');
    fireEvent.click(screen.getByText('Hide thread'));
    expect(screen.getByTestId('ask-chips')).toBeInTheDocument();
  });

  it('keeps the first 2,000 characters and prefills from "Ask about this"', async () => {
    answers();
    open();
    const box = await screen.findByRole('textbox', { name: 'Ask Zuvo' });
    await streamsOpen();
    sendChunks(chunk(1));
    sendTip(1, 1);
    fireEvent.change(box, { target: { value: 'x'.repeat(2500) } });
    expect((box as HTMLTextAreaElement).value).toHaveLength(2000);
    fireEvent.click(screen.getByText('Ask about this'));
    expect(box).toHaveValue('About this tip: tip 1');
  });

  it('counts new lines while scrolled up, and follows at the bottom', async () => {
    let report!: (intersecting: boolean) => void;
    vi.stubGlobal(
      'IntersectionObserver',
      class {
        constructor(cb: IntersectionObserverCallback) {
          report = (isIntersecting) => cb([{ isIntersecting } as IntersectionObserverEntry], this as never);
        }
        observe() {}
        unobserve() {}
        disconnect() {}
      },
    );
    answers();
    open();
    await streamsOpen();
    sendChunks(chunk(1), chunk(2));
    await screen.findAllByTestId('transcript-line');
    expect(screen.getByRole('button', { name: 'Scroll to the start of the call' })).toBeInTheDocument();
    act(() => report(false));
    sendChunks(chunk(3), chunk(4));
    expect(screen.getByRole('button', { name: 'Scroll to the latest line' })).toHaveTextContent('2 new lines');
    sendChunks(chunk(5));
    expect(screen.getByRole('button', { name: 'Scroll to the latest line' })).toHaveTextContent('3 new lines');
    act(() => report(true));
    expect(screen.getByRole('button', { name: 'Scroll to the start of the call' })).toBeInTheDocument();
    sendChunks(chunk(6));
    expect(screen.queryByText(/new line/)).toBeNull();
    vi.unstubAllGlobals();
  });
});
