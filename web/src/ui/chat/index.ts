export { ChatComposer, COMPOSER_MAX_LENGTH, submitOnEnter, type ChatComposerProps, type ChatComposerStrings } from './ChatComposer';
export { ChatThread, type ChatThreadProps } from './ChatThread';
export { ChatMessage, DEFAULT_MESSAGE_WIDTH, type ChatMessageProps, type ChatAssistant } from './ChatMessage';
export { CoachMessage, COACH_NAME, COACH_AVATAR_URL, type CoachMessageProps } from './CoachMessage';
export { CopyButton, COPY_CONFIRMATION_MS } from './CopyButton';
export { useStickToBottom, STICK_TO_BOTTOM_PX } from './useStickToBottom';
export { stripConversationStatus, formatSpeakerSeparators, formatMessageTime, prepareAnswerText } from './messageText';
