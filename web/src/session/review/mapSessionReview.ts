// The service's session-review and recording replies -> the records the screens use.
// Members of the wrong type are dropped (lists become empty, optional texts absent), so
// that nothing the service sends can break a screen.
import type {
  ActionItem,
  BuyerObjection,
  CallStats,
  CallSummary,
  Chapter,
  CoachingHint,
  GeneralRecap,
  HintOutcome,
  InfluenceScore,
  IntelligenceSection,
  KeyInsight,
  Lever,
  LeverScore,
  PostCallAnalysis,
  PostCallReview,
  RecordingStatus,
  ReviewBullet,
  ReviewFeatures,
  RosterEntry,
  RosterRole,
  SalesIntelligence,
  SessionReview,
  SpeakerSegment,
  SummaryObjection,
} from './types';
import { LEVERS } from './types';

type Obj = Record<string, unknown>;

const isObj = (v: unknown): v is Obj => typeof v === 'object' && v !== null && !Array.isArray(v);
const num = (v: unknown): number | undefined => (typeof v === 'number' && Number.isFinite(v) ? v : undefined);
const numOrNull = (v: unknown): number | null => num(v) ?? null;
const str = (v: unknown): string | undefined => (typeof v === 'string' ? v : undefined);
const strOrNull = (v: unknown): string | null => str(v) ?? null;
const list = (v: unknown): unknown[] => (Array.isArray(v) ? v : []);
/** Records of a list that read; entries that do not are left out. */
const records = <T>(v: unknown, read: (o: Obj) => T | null): T[] => {
  const out: T[] = [];
  for (const item of list(v)) {
    if (!isObj(item)) continue;
    const r = read(item);
    if (r) out.push(r);
  }
  return out;
};
const texts = (v: unknown): string[] => list(v).filter((x): x is string => typeof x === 'string');
/** Sets `key` only when the value is there. */
const opt = <K extends string, V>(key: K, value: V | undefined): { [P in K]?: V } =>
  (value === undefined ? {} : { [key]: value }) as { [P in K]?: V };

const OUTCOMES: readonly HintOutcome[] = ['followed', 'partial', 'not_followed'];

function readHint(o: Obj): CoachingHint | null {
  const text = str(o.text);
  if (text === undefined) return null;
  // An outcome the page does not know is shown as the neutral one.
  const outcome = OUTCOMES.includes(o.outcome as HintOutcome) ? (o.outcome as HintOutcome) : 'partial';
  return {
    ...opt('atMs', num(o.atMs)),
    text,
    ...opt('lever', str(o.lever) || undefined),
    outcome,
    ...opt('sellerName', str(o.sellerName)),
    ...opt('sellerMessage', str(o.sellerMessage)),
    ...opt('buyerMessage', str(o.buyerMessage)),
  };
}

function readInsight(o: Obj): KeyInsight | null {
  const text = str(o.text);
  if (text === undefined) return null;
  return { ...opt('atMs', num(o.atMs)), text, type: str(o.type) ?? '', ...opt('speakerName', str(o.speakerName)) };
}

function readObjection(o: Obj): BuyerObjection | null {
  const title = str(o.title) ?? '';
  const text = str(o.text);
  const response = str(o.response);
  if (!title && !text && !response) return null;
  return { ...opt('atMs', num(o.atMs)), title, ...opt('text', text), ...opt('response', response) };
}

export function mapAnalysis(v: unknown): PostCallAnalysis | null {
  if (!isObj(v)) return null;
  return {
    // Whether the member exists decides the polling; keep it, as text or null.
    ...('status' in v ? { status: strOrNull(v.status) } : {}),
    ...opt('reason', str(v.reason)),
    hints: records(v.hints, readHint),
    keyInsights: records(v.keyInsights, readInsight),
    objections: records(v.objections, readObjection),
  };
}

function readLever(v: unknown): LeverScore | undefined {
  if (!isObj(v)) return undefined;
  return { score: numOrNull(v.score), rationale: str(v.rationale) ?? '' };
}

function readInfluence(v: unknown): InfluenceScore | undefined {
  if (!isObj(v)) return undefined;
  const given = isObj(v.levers) ? v.levers : {};
  const levers: Partial<Record<Lever, LeverScore>> = {};
  for (const lever of LEVERS) {
    const score = readLever(given[lever]);
    if (score) levers[lever] = score;
  }
  return { composite: numOrNull(v.composite), levers };
}

function readStats(v: unknown): CallStats | null {
  if (!isObj(v)) return null;
  return {
    durationMs: numOrNull(v.durationMs),
    talkRatio: numOrNull(v.talkRatio),
    questionCount: numOrNull(v.questionCount),
    longestMonologueMs: numOrNull(v.longestMonologueMs),
  };
}

const ROLES: readonly RosterRole[] = ['rep', 'team', 'buyer'];

function readRoster(o: Obj): RosterEntry | null {
  const speakerId = str(o.speakerId);
  if (speakerId === undefined) return null;
  return {
    speakerId,
    name: strOrNull(o.name),
    email: strOrNull(o.email),
    role: ROLES.includes(o.role as RosterRole) ? (o.role as RosterRole) : null,
  };
}

function readSegment(o: Obj): SpeakerSegment | null {
  const speakerId = str(o.speakerId);
  const startMs = num(o.startMs);
  const endMs = num(o.endMs);
  if (speakerId === undefined || startMs === undefined || endMs === undefined) return null;
  return { speakerId, startMs, endMs };
}

const readBullet = (o: Obj): ReviewBullet | null => (typeof o.text === 'string' ? { text: o.text } : null);

export function mapReview(v: unknown): PostCallReview | null {
  if (!isObj(v)) return null;
  return {
    status: strOrNull(v.status),
    ...opt('reason', str(v.reason)),
    ...opt('error', str(v.error)),
    ...opt('influence', readInfluence(v.influence)),
    didWell: records(v.didWell, readBullet),
    toImprove: records(v.toImprove, readBullet),
    stats: readStats(v.stats),
    roster: records(v.roster, readRoster),
    speakerSegments: records(v.speakerSegments, readSegment),
  };
}

const readAction = (o: Obj): ActionItem | null =>
  typeof o.text === 'string' ? { text: o.text, owner: strOrNull(o.owner), due: strOrNull(o.due) } : null;

function readRecap(v: unknown): GeneralRecap | null {
  if (!isObj(v)) return null;
  return {
    overview: str(v.overview) ?? '',
    keyTakeaways: texts(v.keyTakeaways),
    actionItems: records(v.actionItems, readAction),
    nextSteps: texts(v.nextSteps),
  };
}

const readSection = (o: Obj): IntelligenceSection | null => (typeof o.title === 'string' ? { title: o.title, items: texts(o.items) } : null);
const readSummaryObjection = (o: Obj): SummaryObjection | null =>
  typeof o.title === 'string' || typeof o.text === 'string'
    ? { title: str(o.title) ?? '', text: str(o.text) ?? '', handling: strOrNull(o.handling) }
    : null;

function readIntelligence(v: unknown): SalesIntelligence | null {
  if (!isObj(v)) return null;
  return {
    sections: records(v.sections, readSection),
    objections: records(v.objections, readSummaryObjection),
    buyingSignals: texts(v.buyingSignals),
    unansweredQuestions: texts(v.unansweredQuestions),
    risks: texts(v.risks),
  };
}

export function mapSummary(v: unknown): CallSummary {
  if (!isObj(v)) return { recap: null, intelligence: null, status: null };
  return { recap: readRecap(v.generalRecap), intelligence: readIntelligence(v.salesIntelligence), status: strOrNull(v.status) };
}

const readChapter = (o: Obj): Chapter | null => {
  const startMs = num(o.startMs);
  return startMs === undefined ? null : { startMs, title: str(o.title) ?? '' };
};

function readFeatures(v: unknown): ReviewFeatures | undefined {
  if (!isObj(v)) return undefined;
  const flag = (x: unknown) => x === true;
  return {
    scorePerformance: flag(v.scorePerformance),
    coachingMoments: flag(v.coachingMoments),
    autoSummary: flag(v.autoSummary),
    trackActions: flag(v.trackActions),
    flagQuestions: flag(v.flagQuestions),
  };
}

export function mapSessionReview(reply: unknown): SessionReview {
  const r = isObj(reply) ? reply : {};
  const summary = isObj(r.summary) ? r.summary : null;
  const features = readFeatures(r.features);
  return {
    analysis: mapAnalysis(r.analysis),
    review: mapReview(r.review),
    summary: mapSummary(summary),
    chapters: summary && Array.isArray(summary.chapters) ? records(summary.chapters, readChapter) : null,
    ...(features ? { features } : {}),
  };
}

export function mapRecordingStatus(v: unknown): RecordingStatus {
  const o = isObj(v) ? v : {};
  const kind = o.mediaKind === 'audio' || o.mediaKind === 'video' ? o.mediaKind : null;
  return {
    verdict: str(o.verdict) ?? 'none',
    mediaKind: kind,
    durationSeconds: numOrNull(o.durationSeconds),
    sizeBytes: numOrNull(o.sizeBytes),
    createdAt: strOrNull(o.createdAt),
  };
}

/** The `url` of a recording address reply; throws when there is none. */
export function readRecordingUrl(v: unknown): { url: string } {
  if (isObj(v) && typeof v.url === 'string' && v.url) return { url: v.url };
  throw new Error('recording address reply without a url');
}
