// Records of a finished meeting's review, as the screens use them.

export type HintOutcome = 'followed' | 'partial' | 'not_followed';

export interface CoachingHint {
  atMs?: number;
  text: string;
  lever?: string;
  outcome: HintOutcome;
  sellerName?: string;
  sellerMessage?: string;
  buyerMessage?: string;
}

export type InsightType = 'pain_point' | 'requirement' | 'concern';

export interface KeyInsight {
  atMs?: number;
  text: string;
  type: InsightType | string;
  speakerName?: string;
}

export interface BuyerObjection {
  atMs?: number;
  title: string;
  text?: string;
  response?: string;
}

export interface PostCallAnalysis {
  /** Absent when the service sent none; the polling rule tells the two apart. */
  status?: string | null;
  reason?: string;
  hints: CoachingHint[];
  keyInsights: KeyInsight[];
  objections: BuyerObjection[];
}

export interface LeverScore {
  score: number | null;
  rationale: string;
}

export type Lever = 'gravitas' | 'empathy' | 'objectionHandling' | 'probingQuestions';
export const LEVERS: readonly Lever[] = ['gravitas', 'empathy', 'objectionHandling', 'probingQuestions'];

export interface InfluenceScore {
  composite: number | null;
  levers: Partial<Record<Lever, LeverScore>>;
}

export interface ReviewBullet {
  text: string;
}

export interface CallStats {
  durationMs: number | null;
  talkRatio: number | null;
  questionCount: number | null;
  longestMonologueMs: number | null;
}

export type RosterRole = 'rep' | 'team' | 'buyer';

export interface RosterEntry {
  speakerId: string;
  name: string | null;
  email: string | null;
  role: RosterRole | null;
}

export interface SpeakerSegment {
  speakerId: string;
  startMs: number;
  endMs: number;
}

export interface PostCallReview {
  status: string | null;
  reason?: string;
  error?: string;
  influence?: InfluenceScore;
  didWell: ReviewBullet[];
  toImprove: ReviewBullet[];
  stats: CallStats | null;
  roster: RosterEntry[];
  speakerSegments: SpeakerSegment[];
}

export interface ActionItem {
  text: string;
  owner: string | null;
  due: string | null;
}

export interface GeneralRecap {
  overview: string;
  keyTakeaways: string[];
  actionItems: ActionItem[];
  nextSteps: string[];
}

export interface IntelligenceSection {
  title: string;
  items: string[];
}

export interface SummaryObjection {
  title: string;
  text: string;
  handling: string | null;
}

export interface SalesIntelligence {
  sections: IntelligenceSection[];
  objections: SummaryObjection[];
  buyingSignals: string[];
  unansweredQuestions: string[];
  risks: string[];
}

export interface CallSummary {
  recap: GeneralRecap | null;
  intelligence: SalesIntelligence | null;
  status: string | null;
}

export interface Chapter {
  startMs: number;
  title: string;
}

export interface ReviewFeatures {
  scorePerformance: boolean;
  coachingMoments: boolean;
  autoSummary: boolean;
  trackActions: boolean;
  flagQuestions: boolean;
}

export const NO_FEATURES: ReviewFeatures = {
  scorePerformance: false,
  coachingMoments: false,
  autoSummary: false,
  trackActions: false,
  flagQuestions: false,
};

export interface SessionReview {
  analysis: PostCallAnalysis | null;
  review: PostCallReview | null;
  summary: CallSummary;
  chapters: Chapter[] | null;
  features?: ReviewFeatures;
}

export type RecordingVerdict = 'processing' | 'playable' | 'failed' | 'expired' | 'disabled' | 'none';

export interface RecordingStatus {
  verdict: RecordingVerdict | string;
  mediaKind: 'audio' | 'video' | null;
  durationSeconds: number | null;
  sizeBytes: number | null;
  createdAt: string | null;
}

export interface RecordingUrl {
  url: string;
}

// --- the model's own records -----------------------------------------------------------

export type MomentKind = 'coaching' | 'buyer' | 'objection';
export const MOMENT_KINDS: readonly MomentKind[] = ['coaching', 'buyer', 'objection'];

interface MomentBase {
  id: string;
  atMs?: number;
  headline: string;
}

export type ReviewMoment =
  | (MomentBase & { kind: 'coaching'; hints: CoachingHint[]; outcome: HintOutcome })
  | (MomentBase & { kind: 'buyer'; insight: KeyInsight; speakerName?: string })
  | (MomentBase & { kind: 'objection'; objection: BuyerObjection });

export type TimedMoment = ReviewMoment & { atMs: number };

export interface TimelineMarker {
  id: string;
  kind: MomentKind;
  atMs: number;
  moments: TimedMoment[];
}

export interface SpeakerLane {
  speakerId: string;
  label: string;
  role: RosterRole;
  color: 'teal' | 'gray' | 'violet';
  segments: SpeakerSegment[];
}

export interface TranscriptBlock {
  id: number;
  speakerId: string;
  speakerName: string | null;
  isRep: boolean | null;
  startMs: number;
  endMs: number;
  text: string;
}

export interface BiggestGap {
  lever: Lever;
  openCount: number;
}
