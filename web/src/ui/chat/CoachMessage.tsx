import { ChatMessage } from './ChatMessage';

export const COACH_NAME = 'Zuvo';
export const COACH_AVATAR_URL = '/assets/zuvo.png';

// Fixed English texts of the chat bubbles (not from the translation table).
const COACH_TEXTS: Record<string, string> = {
  assistantName: COACH_NAME,
  copied: 'Copied',
  copy: 'Copy',
  generating: 'Generating…',
};
const coachText = (key: string) => COACH_TEXTS[key] ?? key;

export interface CoachMessageProps {
  role: string;
  content: string;
  assistantName?: string;
  assistantAvatarUrl?: string;
  isStreaming?: boolean;
  narrowLayout?: boolean;
  maxWidth?: number;
  /** Milliseconds since the epoch; absent or 0 shows no time. */
  createdAt?: number | null;
}

/** A chat bubble of the coach persona. */
export function CoachMessage({
  assistantName = COACH_NAME,
  assistantAvatarUrl = COACH_AVATAR_URL,
  createdAt,
  ...rest
}: CoachMessageProps) {
  return (
    <ChatMessage
      {...rest}
      t={coachText}
      assistant={{ name: assistantName, avatarUrl: assistantAvatarUrl }}
      createdAt={createdAt ? new Date(createdAt) : null}
    />
  );
}
