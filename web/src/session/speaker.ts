// Who speaks a transcript line and how the line shows the speaker.

export interface SpeakerChunk {
  speakerId: string;
  speakerName: string | null;
  isRep?: boolean | null;
}

export function isRepChunk(chunk: SpeakerChunk, repSpeakerId: string | null | undefined): boolean {
  if (chunk.isRep === true || chunk.isRep === false) return chunk.isRep;
  return !!repSpeakerId && repSpeakerId === chunk.speakerId;
}

export function speakerLabel(chunk: SpeakerChunk): string {
  return (chunk.speakerName ?? '').trim() || (chunk.speakerId ?? '');
}

export function speakerInitial(chunk: SpeakerChunk): string {
  const source = (chunk.speakerName ?? chunk.speakerId ?? '').trim();
  return source ? source.charAt(0).toUpperCase() : '?';
}

const OTHER_COLORS = ['gray', 'teal', 'violet', 'cyan', 'grape', 'indigo'] as const;

/** Blue for the user; others by a signed 32-bit hash of their speaker id. */
export function speakerColor(speakerId: string, isRep: boolean): string {
  if (isRep) return 'blue';
  let h = 0;
  const id = speakerId ?? '';
  for (let i = 0; i < id.length; i++) h = (Math.imul(h, 31) + id.charCodeAt(i)) | 0;
  return OTHER_COLORS[Math.abs(h) % 6];
}
