import { Avatar, Box, Group, Loader, Paper, Stack, Text } from '@mantine/core';
import { MarkdownContent } from '../markdown';
import { CopyButton } from './CopyButton';
import { formatMessageTime, prepareAnswerText } from './messageText';
import classes from './chat.module.css';

export const DEFAULT_MESSAGE_WIDTH = 1000;

export interface ChatAssistant {
  name: string;
  avatarUrl: string;
}

export interface ChatMessageProps {
  /** "user" for the user's question; any other value is the coach's answer. */
  role: string;
  content: string;
  /** Texts by fixed key: assistantName, copy, copied, generating. */
  t: (key: string) => string;
  assistant: ChatAssistant;
  isStreaming?: boolean;
  maxWidth?: number;
  narrowLayout?: boolean;
  createdAt?: Date | null;
}

const USER_BUBBLE_BG = 'light-dark(var(--mantine-color-gray-2), var(--mantine-color-dark-4))';
const USER_TEXT = 'light-dark(var(--mantine-color-dark-9), var(--mantine-color-dark-0))';
const NAME_TEXT = 'light-dark(var(--mantine-color-dark-9), var(--mantine-color-gray-2))';
const ANSWER_TEXT = 'light-dark(var(--mantine-color-gray-7), var(--mantine-color-gray-3))';

function Footer({ time, copyText, t }: { time: string | null; copyText: string | null; t: (key: string) => string }) {
  return (
    <Group justify="space-between" gap="xs" wrap="nowrap" w="100%">
      {time ? (
        <Text size="xs" c="dimmed">
          {time}
        </Text>
      ) : (
        <span />
      )}
      {copyText !== null && <CopyButton text={copyText} copyLabel={t('copy')} copiedLabel={t('copied')} />}
    </Group>
  );
}

/** One chat bubble: the user's question on the right, the coach's answer with avatar on the left. */
export function ChatMessage({
  role,
  content,
  t,
  assistant,
  isStreaming = false,
  maxWidth = DEFAULT_MESSAGE_WIDTH,
  narrowLayout = false,
  createdAt,
}: ChatMessageProps) {
  const time = formatMessageTime(createdAt);

  if (role === 'user') {
    const showLoader = isStreaming && content === '';
    return (
      <Box maw={maxWidth} mx="auto" w="100%" data-role="user">
        <Group justify="flex-end" wrap="nowrap">
          <Stack gap={4} align="flex-end" maw={narrowLayout ? '90%' : { base: '90%', md: '50%' }}>
            <Paper px="md" py="sm" radius="lg" shadow="none" style={{ backgroundColor: USER_BUBBLE_BG }}>
              {showLoader ? (
                <Loader type="dots" size="sm" />
              ) : (
                <MarkdownContent content={content} textSize="sm" textColor={USER_TEXT} />
              )}
            </Paper>
            {!showLoader && <Footer time={time} copyText={content} t={t} />}
          </Stack>
        </Group>
      </Box>
    );
  }

  const text = prepareAnswerText(content);
  const hasText = text !== '';
  return (
    <Box maw={maxWidth} mx="auto" w="100%" data-role="assistant">
      <Group align="flex-start" wrap="nowrap" gap="sm">
        <Avatar src={assistant.avatarUrl} alt={assistant.name} size={36} radius="sm">
          {assistant.name.charAt(0)}
        </Avatar>
        <Box style={{ flex: 1, minWidth: 0 }}>
          <Text size="md" fw={600} mb={4} c={NAME_TEXT}>
            {assistant.name}
          </Text>
          {hasText ? (
            <>
              <MarkdownContent content={text} textSize="md" textColor={ANSWER_TEXT} />
              {isStreaming && <span className={classes.caret} data-testid="streaming-caret" />}
            </>
          ) : isStreaming ? (
            <Group gap="xs">
              <Loader size="xs" />
              <Text size="sm" c="dimmed">
                {t('generating')}
              </Text>
            </Group>
          ) : null}
          {!isStreaming && (hasText || time) && (
            <Box mt="sm">
              <Footer time={time} copyText={hasText ? text : null} t={t} />
            </Box>
          )}
        </Box>
      </Group>
    </Box>
  );
}
