// After the call: the session review (analysis, review, summary with chapters), the
// recording's status, its playable and download addresses, the media itself, and sharing
// the summary by e-mail.
import { HttpError, badRequest, readJson, sendJson } from '../router.mjs';
import { RECORDING_SECONDS, RECORDINGS, recordingFile, sendFileRange } from '../media.mjs';

const MIN = 60_000;
const SEC = 1000;
/** Addresses the share call always fails to reach. */
export const UNREACHABLE_ADDRESS = 'bounce@globex.example';
export const SKIP_REASONS = ['disabled_by_config', 'seller_not_identified', 'seller_no_utterances', 'buyer_not_identified', 'no_buyer', 'no_transcript', 'llm_error'];

function completedAnalysis() {
  return {
    status: 'completed',
    hints: [
      { atMs: 12 * SEC, lever: 'probingQuestions', outcome: 'followed', text: 'Ask what prompted them to look at tools now.', sellerName: 'Dana Reyes', sellerMessage: 'Thanks for making the time today.', buyerMessage: 'Our renewal is up next quarter and the current tool is slow.' },
      { atMs: 58 * SEC, lever: 'probingQuestions', outcome: 'partial', text: 'Dig into who else signs off on the budget.' },
      { atMs: 95 * SEC, lever: 'empathy', outcome: 'not_followed', text: 'Acknowledge the frustration with the rollout before moving on.', sellerName: 'Dana Reyes', sellerMessage: 'Let me show you the dashboard.', buyerMessage: 'Sure, but the last rollout was painful for us.' },
      { atMs: 142 * SEC, lever: 'objectionHandling', outcome: 'followed', text: 'Reframe price as cost per seat per month.' },
      { atMs: 201 * SEC, lever: 'gravitas', outcome: 'not_followed', text: 'Propose a concrete next step with a date.' },
      { atMs: 205 * SEC, lever: 'gravitas', outcome: 'not_followed', text: 'Summarise the value you heard first.' },
      { lever: 'empathy', outcome: 'followed', text: 'Thank them for the candid feedback.' },
    ],
    keyInsights: [
      { atMs: 40 * SEC, type: 'pain_point', text: 'Reports take two days to assemble by hand.', speakerName: 'Priya Shah' },
      { atMs: 118 * SEC, type: 'requirement', text: 'Needs single sign-on before security review.' },
      { atMs: 240 * SEC, type: 'concern', text: 'Worried about the migration effort for 40 reps.' },
    ],
    objections: [
      { atMs: 130 * SEC, title: 'Price', text: 'The per-seat price is above budget.', response: 'Offered annual billing at a lower rate.' },
      { atMs: 260 * SEC, title: 'Timing', response: 'Agreed to revisit after the board meeting.' },
    ],
  };
}

function completedReview() {
  return {
    status: 'completed',
    influence: {
      composite: 6.4,
      levers: {
        gravitas: { score: 5, rationale: 'Few firm next steps.' },
        empathy: { score: 7, rationale: 'Acknowledged concerns.' },
        objectionHandling: { score: 8, rationale: 'Handled price well.' },
        probingQuestions: { score: null, rationale: '' },
      },
    },
    didWell: [{ text: 'Opened with a clear agenda and confirmed the time available.' }, { text: 'Handled the price objection with a cost-per-seat framing.' }],
    toImprove: [{ text: 'Close with a dated next step.' }, { text: 'Ask who else is involved in the decision.' }, { text: 'Pause after the buyer shares a concern.' }],
    stats: { durationMs: RECORDING_SECONDS * SEC, talkRatio: 0.48, questionCount: 4, longestMonologueMs: 134 * SEC },
    roster: [
      { speakerId: 'spk_rep', name: 'Dana Reyes', email: 'dana@acme.example', role: 'rep' },
      { speakerId: 'spk_buyer', name: ' Priya Shah ', email: 'priya@globex.example', role: 'buyer' },
      { speakerId: 'spk_se', name: null, email: 'sam@acme.example', role: 'team' },
    ],
    speakerSegments: [
      { speakerId: 'spk_rep', startMs: 0, endMs: 30 * SEC },
      { speakerId: 'spk_buyer', startMs: 30 * SEC, endMs: 70 * SEC },
      { speakerId: 'spk_rep', startMs: 70 * SEC, endMs: 120 * SEC },
      { speakerId: 'spk_se', startMs: 120 * SEC, endMs: 150 * SEC },
      { speakerId: 'spk_buyer', startMs: 150 * SEC, endMs: 230 * SEC },
      { speakerId: 'spk_rep', startMs: 230 * SEC, endMs: 300 * SEC },
    ],
  };
}

function completedSummary() {
  return {
    status: 'completed',
    generalRecap: {
      overview: '  Globex is evaluating a replacement for its reporting tool ahead of next quarter’s renewal. Priya walked through the manual reporting pain; pricing and migration effort were the main concerns.  ',
      keyTakeaways: ['Renewal of the current tool is due next quarter.', 'Reports take two days to assemble by hand.', 'Security review needs single sign-on.'],
      actionItems: [
        { text: 'Send the security questionnaire answers', owner: 'Dana Reyes', due: 'Friday' },
        { text: 'Share a migration plan for 40 reps', owner: 'Sam', due: null },
        { text: 'Book a follow-up with finance', owner: null, due: null },
      ],
      nextSteps: ['Follow-up call with finance next week.', 'Pilot with one team in January.'],
    },
    salesIntelligence: {
      sections: [
        { title: ' Action Items ', items: ['duplicate of the action items'] },
        { title: 'Decision process', items: ['Priya recommends, the VP of Sales signs.', 'Security review takes two weeks.'] },
        { title: 'Empty', items: [] },
      ],
      objections: [
        { title: 'Price', text: 'The per-seat price is above budget.', handling: 'Offered annual billing.' },
        { title: 'Timing', text: 'Board meeting first.', handling: null },
      ],
      buyingSignals: ['Asked about the pilot timeline.', 'Wants to see the admin console.'],
      unansweredQuestions: ['What does the migration cost in reps’ time?'],
      risks: ['A competitor is in the running.', 'Budget owner was not on the call.', 'Security review may slip.', 'Champion is new in role.', 'Quarter-end freeze.', 'Two other tools in trial.', 'Legal review of data terms.'],
    },
    chapters: [
      { startMs: 0, title: 'Introductions and agenda' },
      { startMs: 35 * SEC, title: 'Current reporting process' },
      { startMs: 110 * SEC, title: 'Pricing and security' },
      { startMs: 190 * SEC, title: 'Migration and next steps' },
    ],
  };
}

/**
 * The reply of a review that is still being produced, at its `polls`-th request: nothing yet,
 * then the analysis alone, then everything from the `needed`-th request on.
 */
function producingReply(polls, needed) {
  if (polls >= needed) return { analysis: completedAnalysis(), review: completedReview(), summary: completedSummary(), features: allFeatures() };
  if (polls > 1) return { analysis: completedAnalysis(), review: { status: 'pending' }, summary: { status: 'pending' } };
  return { analysis: {}, review: null, summary: { status: 'pending' } };
}

/** A long call for measurements: `moments` moments in all (two thirds tips), `chapters` chapters. */
export function largeReply({ minutes = 90, moments = 300, chapters = 40 } = {}) {
  const total = minutes * MIN;
  const tips = Math.round((moments * 2) / 3);
  const insights = Math.round((moments - tips) / 2);
  const objections = moments - tips - insights;
  const levers = ['gravitas', 'empathy', 'objectionHandling', 'probingQuestions'];
  const outcomes = ['followed', 'partial', 'not_followed'];
  const at = (i, n) => Math.round(((i + 0.5) / n) * total);
  const analysis = {
    status: 'completed',
    // Each tip on its own lever run, so that every tip is one moment.
    hints: Array.from({ length: tips }, (_, i) => ({ atMs: at(i, tips), lever: levers[i % 4], outcome: outcomes[i % 3], text: `Tip ${i + 1}: ask a follow-up question about the buyer's timeline and budget.`, sellerName: 'Dana Reyes', sellerMessage: 'Let me walk you through it.' })),
    keyInsights: Array.from({ length: insights }, (_, i) => ({ atMs: at(i, insights) + 7000, type: ['pain_point', 'requirement', 'concern'][i % 3], text: `Insight ${i + 1}: the team spends hours on manual reports.` })),
    objections: Array.from({ length: objections }, (_, i) => ({ atMs: at(i, objections) + 13000, title: `Objection ${i + 1}`, text: 'The price is above what we budgeted.' })),
  };
  const review = completedReview();
  review.stats = { ...review.stats, durationMs: total };
  review.speakerSegments = Array.from({ length: 400 }, (_, i) => ({ speakerId: ['spk_rep', 'spk_buyer', 'spk_se'][i % 3], startMs: (i * total) / 400, endMs: ((i + 0.8) * total) / 400 }));
  const summary = completedSummary();
  summary.chapters = Array.from({ length: chapters }, (_, i) => ({ startMs: Math.round((i * total) / chapters), title: `Chapter ${i + 1}: topic of the call` }));
  return { analysis, review, summary, features: allFeatures() };
}

const allFeatures = () => ({ scorePerformance: true, coachingMoments: true, autoSummary: true, trackActions: true, flagQuestions: true });

function failedReply(reason) {
  return {
    analysis: { status: 'skipped', reason },
    review: { status: reason === 'llm_error' ? 'failed' : 'skipped', reason, ...(reason === 'llm_error' ? { error: 'The scoring model timed out.' } : {}) },
    summary: { status: 'failed' },
  };
}

/** What each meeting's review does; keyed by meeting id. */
export function seedReviews() {
  const reviews = {
    'evt-ended': { kind: 'completed', recording: { verdict: 'playable', mediaKind: 'video', file: 'call.webm', processingPolls: 0 } },
    'evt-qbr': { kind: 'producing', pollsToComplete: 3, recording: { verdict: 'playable', mediaKind: 'video', file: 'call.mp4', processingPolls: 1 } },
    'evt-nw-ended': { kind: 'completed', recording: { verdict: 'expired' } },
  };
  for (const reason of SKIP_REASONS) reviews[`evt-review-${reason}`] = { kind: 'failed', reason, recording: { verdict: 'none' } };
  return reviews;
}

const seg = encodeURIComponent;

export function register(router, state) {
  state.reviews = seedReviews();
  state.reviewPolls = {};
  state.recordingPolls = {};
  state.shares = [];

  const member = (req, organizationId) => {
    const user = state.userOf(req);
    if (!organizationId) throw badRequest('organizationId is required');
    if (!state.workspaceOf(user, organizationId)) throw new HttpError(403, 'not a member of this organization');
    return user;
  };
  const reviewOf = (id) => state.reviews[id] ?? null;

  router.get('/live-session/:id/session-review', (req, res, { url, params }) => {
    member(req, url.searchParams.get('organizationId'));
    const r = reviewOf(params.id);
    if (!r) return sendJson(res, 200, { analysis: null, review: null, summary: null });
    const polls = (state.reviewPolls[params.id] = (state.reviewPolls[params.id] ?? 0) + 1);
    if (r.kind === 'completed') return sendJson(res, 200, { analysis: completedAnalysis(), review: completedReview(), summary: completedSummary(), features: allFeatures() });
    if (r.kind === 'producing') return sendJson(res, 200, producingReply(polls, r.pollsToComplete));
    if (r.kind === 'large') return sendJson(res, 200, largeReply(r.size));
    sendJson(res, 200, failedReply(r.reason));
  });

  const recordingOf = (req, url, id) => {
    member(req, url.searchParams.get('organizationId'));
    const rec = reviewOf(id)?.recording;
    if (!rec) throw new HttpError(404, 'no recording');
    return rec;
  };

  router.get('/live-session/:id/recording', (req, res, { url, params }) => {
    const rec = recordingOf(req, url, params.id);
    const polls = (state.recordingPolls[params.id] = (state.recordingPolls[params.id] ?? 0) + 1);
    const verdict = rec.verdict === 'playable' && polls <= (rec.processingPolls ?? 0) ? 'processing' : rec.verdict;
    sendJson(res, 200, {
      verdict,
      mediaKind: rec.mediaKind ?? null,
      durationSeconds: verdict === 'playable' ? (rec.durationSeconds ?? RECORDING_SECONDS) : null,
      sizeBytes: null,
      createdAt: new Date(Date.now() - 24 * 60 * MIN).toISOString(),
    });
  });

  const mediaAddress = (req, rec, download) => {
    const host = req.headers.host ?? '127.0.0.1';
    return `http://${host}/media/${seg(rec.file)}${download ? '?download=1' : ''}`;
  };
  router.get('/live-session/:id/recording/stream-url', (req, res, { url, params }) => {
    const rec = recordingOf(req, url, params.id);
    if (rec.verdict !== 'playable') throw new HttpError(409, 'recording is not playable');
    sendJson(res, 200, { url: mediaAddress(req, rec, false) });
  });
  router.get('/live-session/:id/recording/download-url', (req, res, { url, params }) => {
    const rec = recordingOf(req, url, params.id);
    if (rec.verdict !== 'playable') throw new HttpError(409, 'recording is not playable');
    sendJson(res, 200, { url: mediaAddress(req, rec, true) });
  });

  // The media itself is public on loopback, like a signed storage address.
  router.get('/media/:name', async (req, res, { url, params }) => {
    const spec = RECORDINGS[params.name];
    if (!spec) throw new HttpError(404, 'no such recording');
    const path = await recordingFile(params.name);
    sendFileRange(req, res, path, spec.type, { download: url.searchParams.get('download') === '1' });
  });

  router.get('/live-session/:id/summary/share-options', (req, res, { url, params }) => {
    member(req, url.searchParams.get('organizationId'));
    if (!reviewOf(params.id)) throw new HttpError(404, 'meeting not found');
    sendJson(res, 200, {
      meeting: { title: 'Renewal call with Initech', endedAtLabel: 'yesterday at 11:45' },
      teammates: [
        { userId: 'u_sam', email: 'sam@acme.example', name: 'Sam Ortiz', roleTitle: 'Solutions engineer', wasOnCall: true, receivedAt: null },
        { userId: 'u_lee', email: 'lee@acme.example', name: 'Lee Park', roleTitle: 'Sales manager', wasOnCall: false, receivedAt: '2026-12-14T09:30:00Z' },
        { userId: 'u_kim', email: 'kim@acme.example', name: null, roleTitle: null, wasOnCall: false, receivedAt: 'last week' },
      ],
      externalAttendees: [
        { email: 'priya@globex.example', name: 'Priya Shah', roleTitle: 'Head of Sales Ops', wasOnCall: true, receivedAt: null },
        { email: UNREACHABLE_ADDRESS, name: 'Old inbox', roleTitle: null, wasOnCall: false, receivedAt: null },
      ],
      sections: [
        { key: 'overview', label: 'Overview', itemCount: null, internalOnly: false, preview: 'Globex is evaluating a replacement for its reporting tool.' },
        { key: 'actionItems', label: 'Action items', itemCount: 3, internalOnly: false, preview: 'Send the security questionnaire answers' },
        { key: 'risks', label: 'Risks', itemCount: 7, internalOnly: true, preview: 'A competitor is in the running.' },
        { key: 'custom-0', label: 'Decision process', itemCount: 2, internalOnly: false, preview: 'Priya recommends, the VP of Sales signs.' },
      ],
    });
  });

  router.post('/live-session/:id/summary/share', async (req, res, { params }) => {
    const body = await readJson(req);
    member(req, body.organizationId);
    if (!reviewOf(params.id)) throw new HttpError(404, 'meeting not found');
    const list = (v) => (Array.isArray(v) ? v.filter((x) => typeof x === 'string') : []);
    const sectionKeys = list(body.sectionKeys);
    const teammateUserIds = list(body.teammateUserIds);
    const externalEmails = list(body.externalEmails);
    if (sectionKeys.length === 0) throw badRequest('sectionKeys is required');
    if (teammateUserIds.length + externalEmails.length === 0) throw badRequest('no recipients');
    if (externalEmails.length > 20) throw badRequest('too many external recipients');
    state.shares.push({ calendarEventId: params.id, body });
    const failed = externalEmails.filter((e) => e === UNREACHABLE_ADDRESS);
    sendJson(res, 200, { sent: teammateUserIds.length + externalEmails.length - failed.length, failed });
  });

  // Test controls.
  router.post('/__test/review', async (req, res) => {
    const b = await readJson(req);
    if (typeof b.calendarEventId !== 'string') throw badRequest('calendarEventId is required');
    const current = state.reviews[b.calendarEventId] ?? { kind: 'completed', recording: { verdict: 'none' } };
    state.reviews[b.calendarEventId] = {
      ...current,
      ...(typeof b.kind === 'string' ? { kind: b.kind } : {}),
      ...(Number.isInteger(b.pollsToComplete) ? { pollsToComplete: b.pollsToComplete } : {}),
      ...(typeof b.reason === 'string' ? { reason: b.reason } : {}),
      ...(b.size && typeof b.size === 'object' ? { size: b.size } : {}),
      ...(b.recording && typeof b.recording === 'object' ? { recording: { ...current.recording, ...b.recording } } : {}),
    };
    delete state.reviewPolls[b.calendarEventId];
    delete state.recordingPolls[b.calendarEventId];
    sendJson(res, 200, { review: state.reviews[b.calendarEventId] });
  });
  router.get('/__test/review-polls', (req, res) => sendJson(res, 200, { reviews: state.reviewPolls, recordings: state.recordingPolls }));
  router.post('/__test/reviews/reset', (req, res) => {
    state.reviews = seedReviews();
    state.reviewPolls = {};
    state.recordingPolls = {};
    state.shares = [];
    sendJson(res, 200, { ok: true });
  });
  router.get('/__test/shares', (req, res) => sendJson(res, 200, { shares: state.shares }));
}
