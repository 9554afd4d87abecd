// Meetings of the signed-in user: history with deletion, credits, the active meeting, a
// meeting's session context and questions to the coach. Seeded per workspace.
import { HttpError, badRequest, readJson, sendJson } from '../router.mjs';

const MIN = 60_000;
const HOUR = 60 * MIN;
const DAY = 24 * HOUR;

/** The meeting that is being coached in the first workspace; the live streams script it. */
export const LIVE_MEETING_ID = 'evt-live-1';
const ACME = 'org_acme_7c1d';
const NORTHWIND = 'org_northwind_92ab';

const emptyWorkspace = () => ({ sessions: [], activeId: null, credits: { eligible: true, reasons: [], isOrgAdmin: false }, contexts: {} });

function at(now, ms) {
  return new Date(now + ms).toISOString();
}

function localDay(now, days, hour, minute = 0) {
  const d = new Date(now);
  d.setDate(d.getDate() + days);
  d.setHours(hour, minute, 0, 0);
  return d.getTime();
}

/** Three hours from now, or halfway to midnight when that is nearer: upcoming, and today. */
function laterToday(now) {
  return Math.min(now + 3 * HOUR, now + (localDay(now, 1, 0) - now) / 2);
}

function meeting(p) {
  return {
    botId: p.botId,
    calendarEventId: p.calendarEventId ?? null,
    title: p.title ?? null,
    startAt: p.startAt ?? null,
    endAt: p.endAt ?? null,
    botStatus: p.botStatus,
    cancelledReason: p.cancelledReason ?? null,
    hasRecording: p.hasRecording ?? false,
    meetingPlatform: p.meetingPlatform ?? null,
    canView: p.canView ?? true,
  };
}

/** Seeded data for each workspace, relative to `now`. */
export function seedMeetings(now = Date.now()) {
  const iso = (ms) => new Date(ms).toISOString();
  const acme = [
    meeting({ botId: 'bot-live', calendarEventId: LIVE_MEETING_ID, title: 'Acme × Globex discovery', startAt: at(now, -12 * MIN), botStatus: 'recording', meetingPlatform: 'zoom' }),
    meeting({ botId: 'bot-joined', calendarEventId: 'evt-joined', title: 'Onboarding check-in', startAt: at(now, -2 * MIN), botStatus: 'joined', meetingPlatform: 'google_meet' }),
    meeting({ botId: 'bot-waiting', calendarEventId: 'evt-waiting', title: 'Pipeline review', startAt: at(now, -1 * MIN), botStatus: 'waiting_room', meetingPlatform: 'teams' }),
    meeting({ botId: 'bot-later', calendarEventId: 'evt-later', title: 'Partner intro', startAt: iso(laterToday(now)), botStatus: 'scheduled', meetingPlatform: 'zoom' }),
    meeting({ botId: 'bot-tomorrow', calendarEventId: 'evt-tomorrow', title: 'Weekly forecast', startAt: iso(localDay(now, 1, 10)), botStatus: 'scheduled', meetingPlatform: 'google_meet' }),
    meeting({ botId: 'bot-ended', calendarEventId: 'evt-ended', title: 'Renewal call with Initech', startAt: iso(localDay(now, -1, 11)), endAt: iso(localDay(now, -1, 11, 45)), botStatus: 'ended', hasRecording: true, meetingPlatform: 'zoom' }),
    meeting({ botId: 'bot-missed', calendarEventId: 'evt-missed', title: 'Quick sync', startAt: iso(localDay(now, -1, 15)), botStatus: 'missed', meetingPlatform: 'teams' }),
    meeting({ botId: 'bot-failed', calendarEventId: 'evt-failed', title: 'Security questionnaire', startAt: iso(localDay(now, -2, 9)), endAt: iso(localDay(now, -2, 10)), botStatus: 'failed', meetingPlatform: 'zoom' }),
    meeting({ botId: 'bot-not-admitted', calendarEventId: 'evt-not-admitted', title: 'Procurement call', startAt: iso(localDay(now, -3, 14)), botStatus: 'not_admitted', meetingPlatform: 'google_meet' }),
    meeting({ botId: 'bot-qbr', calendarEventId: 'evt-qbr', title: 'QBR with Umbrella', startAt: iso(localDay(now, -6, 16)), endAt: iso(localDay(now, -6, 17)), botStatus: 'ended', hasRecording: true, meetingPlatform: 'teams' }),
    meeting({ botId: 'bot-cancel-credits', calendarEventId: 'evt-cancel-credits', title: 'Demo for Hooli', startAt: iso(localDay(now, -10, 13)), botStatus: 'cancelled', cancelledReason: 'credits_exhausted', meetingPlatform: 'zoom' }),
    meeting({ botId: 'bot-cancel-off', calendarEventId: 'evt-cancel-off', title: 'Kickoff with Soylent', startAt: iso(localDay(now, -12, 10)), botStatus: 'cancelled', cancelledReason: 'org_disabled', meetingPlatform: 'webex' }),
  ];
  const north = [
    meeting({ botId: 'nw-ended', calendarEventId: 'evt-nw-ended', title: 'Northwind pricing', startAt: iso(localDay(now, -1, 10)), endAt: iso(localDay(now, -1, 10, 30)), botStatus: 'ended', meetingPlatform: 'zoom' }),
    // An answer of an older service: status unknown to the page, most fields missing.
    { botId: 'nw-odd', botStatus: 'paused_by_host' },
    meeting({ botId: 'nw-untitled', calendarEventId: 'evt-nw-untitled', title: '   ', startAt: iso(localDay(now, -4, 12)), botStatus: 'ended' }),
  ];
  return {
    [ACME]: {
      sessions: acme,
      activeId: LIVE_MEETING_ID,
      credits: { eligible: true, reasons: [], isOrgAdmin: false },
      contexts: {
        [LIVE_MEETING_ID]: {
          botStatus: 'recording',
          startedAt: at(now, -12 * MIN),
          meetingTitle: 'Acme × Globex discovery',
          methodology: 'MEDDPICC',
          callType: null,
          repSpeakerId: 'spk_rep',
          endedAt: null,
        },
      },
    },
    [NORTHWIND]: {
      sessions: north,
      activeId: null,
      credits: { eligible: false, reasons: ['no_team_config', 'no_calendar_connection'], isOrgAdmin: true },
      contexts: {},
    },
  };
}

/** The context of any meeting: seeded when known, else derived from its history row. */
function contextOf(org, id) {
  if (org.contexts[id]) return org.contexts[id];
  const m = org.sessions.find((s) => s.calendarEventId === id);
  if (!m) return null;
  return {
    botStatus: m.botStatus ?? null,
    startedAt: m.startAt ?? null,
    meetingTitle: m.title ?? null,
    methodology: null,
    callType: null,
    repSpeakerId: null,
    endedAt: m.endAt ?? null,
  };
}

const ANSWERS = [
  'Acknowledge the concern, then ask what a successful rollout would look like for their team.',
  'Ask: "What would have to be true for you to move forward this quarter?"',
  'Summarise the value you heard and propose a concrete next step with a date.',
];

function deletable(m, now) {
  if (m.botStatus === 'joined' || m.botStatus === 'recording') return false;
  const start = Date.parse(m.startAt ?? '');
  if (Number.isNaN(start)) return false;
  const endParsed = Date.parse(m.endAt ?? '');
  const end = Number.isNaN(endParsed) ? start + 4 * HOUR : endParsed;
  return end < now;
}

/** Checks the bearer token and the membership; answers the workspace's seeded meetings. */
function workspaceData(state, req, organizationId) {
  const user = state.userOf(req);
  if (!organizationId) throw badRequest('organizationId is required');
  if (!state.workspaceOf(user, organizationId)) throw new HttpError(403, 'not a member of this organization');
  return state.meetings[organizationId] ?? (state.meetings[organizationId] = emptyWorkspace());
}

/** state.meetings: organizationId -> seeded workspace data (reset by POST /__test/meetings/reset). */
export function register(router, state) {
  state.meetings = seedMeetings();
  state.asks = [];
  let askSeq = 0;

  router.get('/live-session/credits', (req, res, { url }) => {
    sendJson(res, 200, workspaceData(state, req, url.searchParams.get('organizationId')).credits);
  });

  router.get('/live-session/history', (req, res, { url }) => {
    sendJson(res, 200, { sessions: workspaceData(state, req, url.searchParams.get('organizationId')).sessions });
  });

  router.get('/live-session/active', (req, res, { url }) => {
    const org = workspaceData(state, req, url.searchParams.get('organizationId'));
    const m = org.activeId && org.sessions.find((s) => s.calendarEventId === org.activeId);
    sendJson(res, 200, { active: m ? { calendarEventId: m.calendarEventId, meetingTitle: m.title, botStatus: m.botStatus } : null });
  });

  router.get('/live-session/:id/session-context', (req, res, { url, params }) => {
    const c = contextOf(workspaceData(state, req, url.searchParams.get('organizationId')), params.id);
    if (!c) throw new HttpError(404, 'meeting not found');
    sendJson(res, 200, c);
  });

  router.post('/live-session/history/delete', async (req, res) => {
    const body = await readJson(req);
    const org = workspaceData(state, req, body.organizationId);
    const ids = Array.isArray(body.botIds) ? body.botIds.filter((x) => typeof x === 'string') : [];
    const now = Date.now();
    let deleted = 0;
    let skipped = 0;
    for (const id of ids) {
      const i = org.sessions.findIndex((s) => s.botId === id);
      if (i >= 0 && deletable(org.sessions[i], now)) {
        org.sessions.splice(i, 1);
        deleted++;
      } else skipped++;
    }
    sendJson(res, 200, { deleted, skipped });
  });

  router.post('/live-session/:id/coaching/ask', async (req, res, { params }) => {
    const body = await readJson(req);
    workspaceData(state, req, body.organizationId);
    if (typeof body.message !== 'string' || !body.message.trim()) throw badRequest('message is required');
    const askId = `q${++askSeq}`;
    const hint = ANSWERS[(askSeq - 1) % ANSWERS.length];
    state.asks.push({ calendarEventId: params.id, askId, message: body.message, hint, createdAt: new Date().toISOString() });
    sendJson(res, 200, { askId, hint });
  });

  router.post('/__test/meetings/reset', (req, res) => {
    state.meetings = seedMeetings();
    state.asks = [];
    sendJson(res, 200, { ok: true });
  });
  router.get('/__test/asks', (req, res) => sendJson(res, 200, { asks: state.asks }));
}
