// Text preparation and the time label of chat messages.

/** Removes a trailing status object {"conversationEnded": <boolean>, ...} from an answer. */
export function stripConversationStatus(text: string): string {
  const trimmed = text.trimEnd();
  const start = trimmed.lastIndexOf('{');
  if (start === -1) return trimmed;
  try {
    const tail: unknown = JSON.parse(trimmed.slice(start));
    if (tail && typeof tail === 'object' && typeof (tail as { conversationEnded?: unknown }).conversationEnded === 'boolean')
      return trimmed.slice(0, start).trimEnd();
  } catch {
    // Not a status object: the text stays as it is.
  }
  return trimmed;
}

const SPEAKER_PREFIX = /^[^\n:]{1,60}:\s/;

/** In an answer that starts with "Name: ", turns each "---" into a rule on its own paragraph. */
export function formatSpeakerSeparators(text: string): string {
  if (!text.includes('---') || !SPEAKER_PREFIX.test(text)) return text;
  return text.replace(/\s*---\s*/g, '\n\n---\n\n');
}

/** The text a coach answer shows (and copies). */
export function prepareAnswerText(content: string): string {
  return formatSpeakerSeparators(stripConversationStatus(content));
}

/** "Mar 5 25 - 3:07 PM" in the given (default: the system's) locale; null for no valid date. */
export function formatMessageTime(date: Date | null | undefined, locale?: string): string | null {
  if (!date || Number.isNaN(date.getTime())) return null;
  const day = date
    .toLocaleDateString(locale, { month: 'short', day: 'numeric', year: '2-digit' })
    .replace(/,\s*/g, ' ');
  const time = date.toLocaleTimeString(locale, { hour: 'numeric', minute: '2-digit' });
  return `${day} - ${time}`;
}
