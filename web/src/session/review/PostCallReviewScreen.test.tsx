import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fireEvent, screen, within } from '@testing-library/react';
import { i18n } from '../../i18n';
import { renderWithKit } from '../../testing/kit';
import { mapSessionReview } from './mapSessionReview';
import { PostCallReviewScreen, type PostCallReviewScreenProps } from './PostCallReviewScreen';
import { ReviewTimeline } from './ReviewTimeline';
import { BIGGEST_GAP_OPEN_KEY, TIMELINE_OPEN_KEY } from './useStoredFlag';

const t = i18n.getFixedT('en', undefined, 'liveSession.postCall') as unknown as PostCallReviewScreenProps['strings'];

function props(reply: unknown, extra: Partial<PostCallReviewScreenProps> = {}): PostCallReviewScreenProps {
  const r = mapSessionReview(reply);
  return { analysis: r.analysis, review: r.review, chapters: r.chapters, recording: null, recordingUrl: null, repSpeakerId: null, strings: t, ...extra };
}
const lever = (score: number | null) => ({ score, rationale: '' });

beforeEach(() => localStorage.clear());
afterEach(() => vi.restoreAllMocks());

describe('which view the review shows', () => {
  it('says the review comes later when there is nothing at all, even with a recording', () => {
    renderWithKit(<PostCallReviewScreen {...props({}, { recording: { verdict: 'playable', mediaKind: 'video', durationSeconds: 60, sizeBytes: null, createdAt: null } })} />);
    expect(screen.getByText('Session review will be available after the call ends.')).toBeInTheDocument();
    expect(screen.queryByTestId('post-call-review')).toBeNull();
  });

  it.each([
    ['the llm error text of the review', { review: { status: 'failed', reason: 'llm_error', error: 'Model timed out.' } }, 'Model timed out.'],
    ['llm error without a text', { review: { status: 'failed', reason: 'llm_error' } }, "We couldn't score this call. Nothing else on this page is affected."],
    ['the analysis reason when the review has none', { review: { status: 'pending' }, analysis: { status: 'skipped', reason: 'no_buyer' } }, "Nobody from the customer side was on this call, so there's no influence to score."],
    ['an unknown reason', { review: { status: 'skipped', reason: 'cosmic_rays' } }, "Influence scoring wasn't available for this call."],
    ['a completed review with nothing in it', { review: { status: 'completed', stats: { durationMs: null }, influence: { composite: null, levers: { gravitas: lever(null) } } } }, "Influence scoring wasn't available for this call."],
  ])('empty state with %s', (_n, reply, reason) => {
    renderWithKit(<PostCallReviewScreen {...props(reply)} />);
    expect(screen.getByText('Nothing to review for this call')).toBeInTheDocument();
    expect(screen.getByText(reason)).toBeInTheDocument();
  });

  it('shows the full layout with a single lever score', () => {
    renderWithKit(<PostCallReviewScreen {...props({ review: { status: 'completed', influence: { composite: null, levers: { empathy: lever(4) } } } })} />);
    expect(screen.getByTestId('post-call-review')).toBeInTheDocument();
    expect(screen.getByText('This call was too short or too narrow to score overall.')).toBeInTheDocument();
    expect(screen.queryByTestId('influence-composite')).toBeNull();
  });
});

const rich = {
  analysis: {
    status: 'completed',
    hints: [
      { atMs: 10_000, lever: 'empathy', outcome: 'not_followed', text: 'Acknowledge it' },
      { atMs: 20_000, lever: 'gravitas', outcome: 'followed', text: 'Other lever' },
      { atMs: 15_000, lever: 'empathy', outcome: 'not_followed', text: 'Same lever' },
      { atMs: 300_000, outcome: 'partial', text: 'Later tip' },
    ],
    keyInsights: [{ atMs: 95_000, type: 'pain_point', text: 'Reports are slow' }],
    objections: [{ atMs: 200_000, title: 'Price', text: 'Too expensive' }],
  },
  review: {
    status: 'completed',
    influence: { composite: 6, levers: { gravitas: lever(6), empathy: lever(4), objectionHandling: lever(4), probingQuestions: lever(null) } },
    stats: { durationMs: 3_725_000, talkRatio: 0.601, questionCount: 5, longestMonologueMs: 120_000 },
  },
  summary: { chapters: [{ startMs: 0, title: 'Intro' }] },
};

describe('the full review', () => {
  it('steps the rail width Wider, Wider, Narrow and back', () => {
    renderWithKit(<PostCallReviewScreen {...props(rich, { recording: { verdict: 'processing', mediaKind: null, durationSeconds: null, sizeBytes: null, createdAt: null } })} />);
    const button = screen.getByTestId('rail-width');
    const seen = [];
    for (let i = 0; i < 4; i++) {
      seen.push(button.textContent);
      fireEvent.click(button);
    }
    expect(seen).toEqual(['Wider', 'Wider', 'Narrow', 'Wider']);
    expect(screen.getByText('Recording is still processing')).toBeInTheDocument();
  });

  it('selects a moment from a timeline marker in its tab; "Review moments" opens the coaching tab', () => {
    renderWithKit(<PostCallReviewScreen {...props(rich)} />);
    expect(screen.getByTestId('review-tab-coaching')).toHaveTextContent('03');
    fireEvent.click(screen.getByRole('button', { name: '1:35 · Reports are slow' }));
    expect(screen.getByTestId('review-tab-buyer')).toHaveAttribute('aria-selected', 'true');
    const item = screen.getByTestId('moment-item');
    expect(item).toHaveAttribute('data-open', 'true');
    expect(within(item).getByText('Pain point')).toBeInTheDocument();

    fireEvent.click(screen.getByTestId('review-tab-overview'));
    expect(screen.getByText(/Biggest gap in the call: Empathy — 1 coaching moment still open\./)).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: 'Review moments' }));
    expect(screen.getByTestId('review-tab-coaching')).toHaveAttribute('aria-selected', 'true');
    expect(screen.getAllByTestId('moment-item').every((el) => el.getAttribute('data-open') === 'false')).toBe(true);
  });

  it('shows the call record with target verdicts and clustering notes', () => {
    renderWithKit(<PostCallReviewScreen {...props(rich)} />);
    const rows = Object.fromEntries(screen.getAllByTestId('record-row').map((r) => [r.firstElementChild!.textContent, r.textContent!.slice(r.firstElementChild!.textContent!.length)]));
    expect(rows).toMatchObject({
      Duration: '62:05',
      'Talk ratio': '60%High',
      Questions: '5On target',
      'Longest monologue': '2:00On target',
      'Coaching moments': '32 acted on · 1 open',
      'Raw tips fired': '4clustered into 3 moments',
      Chapters: '1',
    });
  });

  it('hides the gap card until "Show call gap", and keeps the choice', () => {
    const { unmount } = renderWithKit(<PostCallReviewScreen {...props(rich)} />);
    fireEvent.click(screen.getByRole('button', { name: 'Hide this' }));
    expect(screen.queryByTestId('gap-card')).toBeNull();
    expect(localStorage.getItem(BIGGEST_GAP_OPEN_KEY)).toBe('false');
    unmount();
    renderWithKit(<PostCallReviewScreen {...props(rich)} />);
    expect(screen.queryByTestId('gap-card')).toBeNull();
    fireEvent.click(screen.getByTestId('show-gap'));
    expect(screen.getByTestId('gap-card')).toBeInTheDocument();
  });

  it('marks "(You)" by isRep first, then by the rep speaker id', () => {
    const transcript = [
      { chunkSeq: 1, speakerId: 'rep', speakerName: 'Dana', isRep: false, startMs: 0, endMs: 1000, text: 'not me' },
      { chunkSeq: 2, speakerId: 'rep', speakerName: 'Dana', isRep: null, startMs: 5000, endMs: 6000, text: 'me' },
    ];
    renderWithKit(<PostCallReviewScreen {...props(rich, { transcript, repSpeakerId: 'rep' })} />);
    const blocks = screen.getAllByTestId('review-transcript-block');
    expect(blocks.map((b) => b.textContent?.includes('(You)'))).toEqual([false, true]);
  });
});

describe('ReviewTimeline', () => {
  const base = {
    moments: [],
    speakerLanes: [],
    chapters: [],
    currentMs: 0,
    playing: false,
    ready: true,
    selectedMomentId: null,
    t,
    onTogglePlay: () => {},
    onSelectMoment: () => {},
  };

  it('shows nothing without a length', () => {
    const { container } = renderWithKit(<ReviewTimeline {...base} totalMs={0} onSeek={() => {}} />);
    expect(container.querySelector('[data-testid="review-timeline"]')).toBeNull();
  });

  it.each([
    ['ArrowRight near the end stops at the end', 'ArrowRight', 96_000, 100_000],
    ['ArrowLeft near the start stops at 0', 'ArrowLeft', 3000, 0],
    ['ArrowRight steps 5 s', 'ArrowRight', 10_000, 15_000],
    ['Home', 'Home', 50_000, 0],
    ['End', 'End', 50_000, 100_000],
  ])('%s', (_n, key, at, to) => {
    const onSeek = vi.fn();
    renderWithKit(<ReviewTimeline {...base} totalMs={100_000} currentMs={at} onSeek={onSeek} />);
    fireEvent.keyDown(screen.getByRole('slider', { name: 'Call timeline' }), { key });
    expect(onSeek).toHaveBeenCalledWith(to);
  });

  it('collapses to the transport bar and remembers it', () => {
    renderWithKit(<ReviewTimeline {...base} totalMs={100_000} ready={false} onSeek={() => {}} />);
    expect(screen.getByRole('button', { name: 'Play' })).toBeDisabled();
    fireEvent.click(screen.getByTestId('timeline-toggle'));
    expect(localStorage.getItem(TIMELINE_OPEN_KEY)).toBe('false');
    expect(screen.getByTestId('timeline-toggle')).toHaveTextContent('Show timeline');
  });
});
