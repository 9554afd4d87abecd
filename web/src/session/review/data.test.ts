import { afterEach, describe, expect, it, vi } from 'vitest';
import { mapRecordingStatus, mapSessionReview } from './mapSessionReview';
import { downloadRecording, fetchSessionReview, recordingPath, recordingPollDelay, sessionReviewPollDelay } from './queries';

vi.mock('../../platform/opener', () => ({ openUrl: vi.fn(async () => undefined) }));
vi.mock('../../api/apiFetch', () => ({ apiFetch: vi.fn() }));

afterEach(() => {
  vi.unstubAllGlobals();
  vi.clearAllMocks();
});

describe('mapSessionReview', () => {
  it('maps an empty reply to nulls', () => {
    expect(mapSessionReview({})).toEqual({ analysis: null, review: null, summary: { recap: null, intelligence: null, status: null }, chapters: null });
  });

  it('takes chapters without a recap, and keeps whether the analysis has a status', () => {
    const r = mapSessionReview({ analysis: { status: null }, summary: { chapters: [{ startMs: 0, title: 'Intro' }], status: 'pending' } });
    expect(r.chapters).toEqual([{ startMs: 0, title: 'Intro' }]);
    expect(r.summary).toEqual({ recap: null, intelligence: null, status: 'pending' });
    expect('status' in r.analysis!).toBe(true);
    expect('status' in mapSessionReview({ analysis: {} }).analysis!).toBe(false);
  });

  it.each([
    ['a reply that is not an object', 'nope'],
    ['members of the wrong type', { analysis: [], review: 'x', summary: 3, features: true }],
    ['lists of the wrong type', { analysis: { hints: 'x', keyInsights: {}, objections: 5 }, review: { status: 'completed', roster: 'x', didWell: null, stats: 'x', influence: [] }, summary: { generalRecap: { keyTakeaways: 'x', actionItems: [null, 1] }, chapters: 'x' } }],
    ['entries of the wrong type', { analysis: { hints: [null, 4, { text: 5 }, { atMs: 'soon', text: 'ok', outcome: 'maybe' }] }, summary: { chapters: [{ startMs: 'x' }, null] } }],
  ])('never throws on %s', (_n, reply) => {
    const r = mapSessionReview(reply);
    expect(r.summary).toBeDefined();
    expect(Array.isArray(r.analysis?.hints ?? [])).toBe(true);
  });

  it('keeps only readable entries and drops bad members', () => {
    const r = mapSessionReview({
      analysis: { status: 'completed', hints: [null, { text: 5 }, { atMs: 'soon', text: 'ok', outcome: 'maybe', lever: 7 }] },
      review: { status: 'completed', stats: { durationMs: '10', talkRatio: 0.5 }, influence: { composite: 'high', levers: { empathy: { score: 4 }, gravitas: 'x' } } },
    });
    expect(r.analysis!.hints).toEqual([{ text: 'ok', outcome: 'partial' }]);
    expect(r.review!.stats).toEqual({ durationMs: null, talkRatio: 0.5, questionCount: null, longestMonologueMs: null });
    expect(r.review!.influence).toEqual({ composite: null, levers: { empathy: { score: 4, rationale: '' } } });
  });

  it('reads a recording status, with an unknown reply as "none"', () => {
    expect(mapRecordingStatus({ verdict: 'playable', mediaKind: 'hologram', durationSeconds: '12' })).toMatchObject({ verdict: 'playable', mediaKind: null, durationSeconds: null });
    expect(mapRecordingStatus(null).verdict).toBe('none');
  });
});

describe('polling', () => {
  const final = mapSessionReview({ analysis: { status: 'completed' }, summary: { status: 'completed' } });
  it.each([
    ['no data yet', 1, undefined, 15_000],
    ['40 results', 40, undefined, false],
    ['39 results without data', 39, undefined, 15_000],
    ['final', 3, final, false],
    ['summary still pending', 3, mapSessionReview({ analysis: { status: 'completed' }, summary: { status: 'pending' } }), 15_000],
    ['summary failed', 3, mapSessionReview({ analysis: { status: 'completed' }, summary: { status: 'failed' } }), false],
    ['analysis without a status member', 3, mapSessionReview({ analysis: {}, summary: { status: 'completed' } }), 15_000],
    ['analysis whose status is null', 3, mapSessionReview({ analysis: { status: null }, summary: { status: 'completed' } }), false],
    ['no analysis', 3, mapSessionReview({ summary: { status: 'completed' } }), 15_000],
  ])('session review: %s', (_n, results, data, delay) => {
    expect(sessionReviewPollDelay(results, data)).toBe(delay);
  });

  it.each([
    ['processing', 15_000],
    ['expired', false],
    ['playable', false],
  ])('recording %s', (verdict, delay) => {
    expect(recordingPollDelay(mapRecordingStatus({ verdict }))).toBe(delay);
  });
  it('recording without data does not poll', () => expect(recordingPollDelay(undefined)).toBe(false));
});

describe('fetchSessionReview', () => {
  const reply = (status: number, body: string) => new Response(body, { status });

  it('encodes the ids, sends only the bearer token, and repeats once after a 401 with a new token', async () => {
    const fetchMock = vi.fn().mockResolvedValueOnce(reply(401, '')).mockResolvedValueOnce(reply(200, '{}'));
    vi.stubGlobal('fetch', fetchMock);
    const refresh = vi.fn(async () => 'fresh');
    const r = await fetchSessionReview('https://api', 'a/b#c', 'org 1&x', 'old', refresh);
    expect(r.analysis).toBeNull();
    expect(fetchMock.mock.calls.map((c) => c[0])).toEqual([
      'https://api/live-session/a%2Fb%23c/session-review?organizationId=org+1%26x',
      'https://api/live-session/a%2Fb%23c/session-review?organizationId=org+1%26x',
    ]);
    expect(fetchMock.mock.calls.map((c) => c[1].headers)).toEqual([{ Authorization: 'Bearer old' }, { Authorization: 'Bearer fresh' }]);
  });

  it('keeps the 401 when no token comes back, and names a body that is not JSON', async () => {
    vi.stubGlobal('fetch', vi.fn().mockResolvedValue(reply(401, '')));
    await expect(fetchSessionReview('https://api', 'm', 'o', 't', async () => null)).rejects.toThrow('session-review failed: 401');
    vi.stubGlobal('fetch', vi.fn().mockResolvedValue(reply(200, '<html>')));
    const error = await fetchSessionReview('https://api', 'm', 'o', 't').catch((e: Error) => e);
    expect((error as Error).message).toBe('session-review returned non-JSON from https://api/live-session/m/session-review?organizationId=o');
    expect((error as Error).cause).toBeInstanceOf(SyntaxError);
  });
});

describe('recording download', () => {
  it('rejects without a token before any request, and opens the download address', async () => {
    const { apiFetch } = await import('../../api/apiFetch');
    const { openUrl } = await import('../../platform/opener');
    await expect(downloadRecording('m', '', 'o')).rejects.toThrow('Not signed in');
    expect(apiFetch).not.toHaveBeenCalled();
    vi.mocked(apiFetch).mockResolvedValueOnce(new Response('{"url":"https://files/x.webm"}'));
    await downloadRecording('a/b', 'tok', 'o');
    expect(apiFetch).toHaveBeenCalledWith('/live-session/a%2Fb/recording/download-url?organizationId=o', 'tok');
    expect(openUrl).toHaveBeenCalledWith('https://files/x.webm');
    vi.mocked(apiFetch).mockResolvedValueOnce(new Response('{}'));
    await expect(downloadRecording('m', 'tok', 'o')).rejects.toThrow();
  });

  it('puts ids into recording paths as encoded segments', () => {
    expect(recordingPath('a/b#c', 'o&x', '/stream-url')).toBe('/live-session/a%2Fb%23c/recording/stream-url?organizationId=o%26x');
  });
});
