// A generated meeting: the transcript and coaching events of one call, each with its time
// from the start of the call. The same options always give the same meeting.

const REP = { speakerId: 'spk_rep', speakerName: 'Dana Reyes', isRep: true };
const BUYERS = [
  { speakerId: 'spk_sam', speakerName: 'Sam Lee', isRep: false },
  { speakerId: 'spk_ola', speakerName: 'Ola Berg', isRep: false },
  { speakerId: 'spk_unknown', speakerName: null, isRep: null },
];
const BUYER_LIST = [
  {
    name: 'Sam Lee',
    jobTitle: 'VP Operations',
    style: 'Analytical, wants numbers',
    compatibilityScore: 72,
    compatibilityLevel: 'good',
    do: 'Bring figures from similar teams',
    dont: 'Rush to pricing',
  },
  { name: 'Ola Berg', jobTitle: '', style: 'Cautious', compatibilityScore: null },
];
const WORDS = ('we need a clearer view of the pipeline before the quarter closes and the team wants fewer manual ' +
  'steps in reporting budget timeline integration security review pilot onboarding renewal forecast').split(' ');
const TIPS = [
  'Ask what a clear pipeline view would change for the team this quarter.',
  'Confirm who signs off on the budget before you talk about pricing.',
  'Summarise the two pains you heard and check you got them right.',
  'Offer a short pilot with one team to lower the risk.',
  'Ask which reports take the most manual work today.',
];
const START = Date.UTC(2025, 0, 15, 15, 0, 0);

function random(seed) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

/** Three pieces that join to the text. */
function pieces(text) {
  const a = Math.floor(text.length / 3);
  const b = Math.floor((2 * text.length) / 3);
  return [text.slice(0, a), text.slice(a, b), text.slice(b)];
}

/**
 * @returns {{ calendarEventId: string, transcript: object[], coaching: object[], endMs: number }}
 * Each event is { atMs, id (string or null), event, payload, multiline? }.
 */
export function generateMeeting({ calendarEventId, chunks = 40, seed = 1, chunkIntervalMs = 1500, tipEvery = 8 } = {}) {
  const rnd = random(seed);
  const transcript = [];
  const coaching = [];
  let coachingSeq = 0;
  const coach = (atMs, event, payload, multiline = false) =>
    coaching.push({ atMs, id: `c${++coachingSeq}`, event, payload, multiline });
  const iso = (atMs) => new Date(START + atMs).toISOString();

  coach(0, 'coaching.buyers', { buyers: BUYER_LIST }, true);

  let generation = 0;
  let asks = 0;
  for (let seq = 1; seq <= chunks; seq++) {
    const atMs = seq * chunkIntervalMs;
    const speaker = seq % 2 === 1 ? BUYERS[Math.floor(rnd() * BUYERS.length)] : REP;
    const n = 6 + Math.floor(rnd() * 10);
    const text = Array.from({ length: n }, () => WORDS[Math.floor(rnd() * WORDS.length)]).join(' ');
    const startMs = atMs - chunkIntervalMs;
    transcript.push({
      atMs,
      id: String(seq),
      event: 'transcript.chunk',
      payload: { chunkSeq: seq, ...speaker, startMs, endMs: seq % 10 === 0 ? null : atMs - 100, text: `${text[0].toUpperCase()}${text.slice(1)}.` },
    });
    if (seq % 25 === 0) transcript.push({ atMs: atMs + 50, id: null, event: 'coaching.blocked', payload: { reason: 'quota' } });

    if (seq % tipEvery !== 0) continue;
    const round = seq / tipEvery;
    const g = ++generation;
    const tip = TIPS[(round - 1) % TIPS.length];
    // Every fourth tip has no anchor, every fifth is interrupted, every third round also answers a question.
    const anchor = round % 4 === 0 ? null : seq;
    coach(atMs + 200, 'coaching.pending', { source: 'auto', generationId: g, transcriptAnchorSeq: anchor });
    pieces(tip).forEach((delta, i) => coach(atMs + 300 + 100 * i, 'coaching.delta', { delta, generationId: g, transcriptAnchorSeq: anchor }));
    if (round % 5 === 0) {
      coach(atMs + 700, 'coaching.interrupted', { reason: 'superseded', generationId: g, transcriptAnchorSeq: anchor });
    } else {
      coach(atMs + 700, 'coaching.turn', {
        source: 'auto',
        generationId: g,
        transcriptAnchorSeq: anchor,
        suggestionText: tip,
        createdAt: iso(atMs + 700),
      }, true);
    }
    if (round % 3 === 0) {
      const askId = `ask_${++asks}`;
      const ag = ++generation;
      coach(atMs + 800, 'coaching.pending', { source: 'ask', generationId: ag, transcriptAnchorSeq: seq });
      coach(atMs + 900, 'coaching.debug', { note: 'not for the app' });
      coach(atMs + 1000, 'coaching.turn', {
        source: 'ask',
        generationId: ag,
        askId,
        transcriptAnchorSeq: seq,
        message: 'How do I handle the budget question?',
        suggestionText: 'Say what a pilot costs.\nThen ask who else must agree.',
        createdAt: iso(atMs + 1000),
      }, true);
    }
  }
  const endMs = (chunks + 1) * chunkIntervalMs;
  coach(endMs, 'session.ended', { calendarEventId });
  coach(endMs + 1500, 'analysis.ready', { calendarEventId });
  return { calendarEventId, transcript, coaching, endMs: endMs + 1500 };
}

/** The history item of a coaching turn event, with the id its live turn gets. */
export function historyItemOf(payload) {
  if (payload.source === 'ask') {
    return {
      kind: 'ask.answered',
      askId: payload.askId,
      hint: payload.suggestionText,
      message: payload.message,
      transcriptAnchorSeq: payload.transcriptAnchorSeq,
      createdAt: payload.createdAt,
    };
  }
  return {
    kind: 'auto.hint',
    id: `auto-${payload.generationId}-${payload.transcriptAnchorSeq ?? 0}`,
    hint: payload.suggestionText,
    transcriptAnchorSeq: payload.transcriptAnchorSeq,
    createdAt: payload.createdAt,
  };
}

/** The event-stream text of one event. Multi-line events spread their JSON over several data lines. */
export function eventText({ id, event, payload, multiline }) {
  const json = JSON.stringify(payload, null, multiline ? 2 : undefined);
  const data = json.split('\n').map((line) => `data: ${line}\n`).join('');
  return `${id === null ? '' : `id: ${id}\n`}event: ${event}\n${data}\n`;
}
