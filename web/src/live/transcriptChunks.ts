// The transcript as a list ascending by chunk sequence, without repeats.
import type { SseMessage, TranscriptChunk } from './types';

/** The highest sequence received, 0 before any. */
export function lastSequence(chunks: readonly TranscriptChunk[]): number {
  return chunks.length > 0 ? Math.max(0, chunks[chunks.length - 1].chunkSeq) : 0;
}

function parseChunk(message: SseMessage): TranscriptChunk | null {
  if (message.event !== 'transcript.chunk') return null;
  let value: unknown;
  try {
    value = JSON.parse(message.data);
  } catch {
    return null;
  }
  if (!value || typeof value !== 'object') return null;
  const seq = (value as { chunkSeq?: unknown }).chunkSeq;
  return typeof seq === 'number' && Number.isFinite(seq) ? (value as TranscriptChunk) : null;
}

/** The list with the message's chunk in its place; the same list when the message adds nothing. */
export function addTranscriptMessage(chunks: readonly TranscriptChunk[], message: SseMessage): readonly TranscriptChunk[] {
  const chunk = parseChunk(message);
  if (!chunk) return chunks;
  let lo = 0;
  let hi = chunks.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (chunks[mid].chunkSeq < chunk.chunkSeq) lo = mid + 1;
    else hi = mid;
  }
  if (lo < chunks.length && chunks[lo].chunkSeq === chunk.chunkSeq) return chunks;
  // One new list and no intermediate copies: a long meeting makes one of these per chunk.
  return lo === chunks.length ? chunks.concat(chunk) : chunks.toSpliced(lo, 0, chunk);
}
