// The transcript stream of one meeting, resumed from the highest chunk seen.
import { useRef, useState } from 'react';
import { addTranscriptMessage, lastSequence } from './transcriptChunks';
import { useStreamLoop } from './useStreamLoop';
import type { StreamHookOptions, TranscriptChunk, TranscriptStatus } from './types';

export interface TranscriptStream {
  chunks: readonly TranscriptChunk[];
  status: TranscriptStatus;
}

export function useTranscriptStream(options: StreamHookOptions): TranscriptStream {
  const [chunks, setChunks] = useState<readonly TranscriptChunk[]>([]);
  const [status, setStatus] = useState<TranscriptStatus>('idle');
  // Kept across loop restarts of this instance; read and written between renders.
  const received = useRef<readonly TranscriptChunk[]>([]);

  useStreamLoop('transcript', options, {
    onMessage: (message) => {
      const next = addTranscriptMessage(received.current, message);
      if (next === received.current) return;
      received.current = next;
      setChunks(next);
    },
    getLastSeq: () => lastSequence(received.current),
    setStatus,
  });
  return { chunks, status };
}
