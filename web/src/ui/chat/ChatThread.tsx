import { Fragment, type ReactNode } from 'react';
import { Box, Skeleton, Stack, Text } from '@mantine/core';
import { ChatComposer, type ChatComposerStrings } from './ChatComposer';
import { useStickToBottom } from './useStickToBottom';

export interface ChatThreadProps<T> {
  turns: T[];
  renderTurn: (turn: T) => ReactNode;
  isHistoryLoading: boolean;
  composerValue: string;
  onComposerChange: (value: string) => void;
  onSubmit: () => void;
  disabled?: boolean;
  strings: { emptyLine: string; composer: ChatComposerStrings };
}

const BORDER = 'var(--app-shell-border-color, light-dark(var(--mantine-color-gray-3), var(--mantine-color-dark-4)))';

/** A scrolling list of turns above a composer; keeps to the bottom while the user is there. */
export function ChatThread<T>({
  turns,
  renderTurn,
  isHistoryLoading,
  composerValue,
  onComposerChange,
  onSubmit,
  disabled = false,
  strings,
}: ChatThreadProps<T>) {
  const { viewportRef, contentRef } = useStickToBottom<HTMLDivElement, HTMLDivElement>();
  let body: ReactNode;
  if (isHistoryLoading) {
    body = (
      <>
        <Skeleton h={36} w="60%" radius="md" />
        <Skeleton h={64} w="85%" radius="md" />
        <Skeleton h={36} w="45%" radius="md" />
      </>
    );
  } else if (turns.length === 0) {
    body = (
      <Text size="sm" c="dimmed" ta="center" m="auto">
        {strings.emptyLine}
      </Text>
    );
  } else {
    body = turns.map((turn, i) => <Fragment key={i}>{renderTurn(turn)}</Fragment>);
  }
  return (
    <Box style={{ display: 'grid', gridTemplateRows: 'minmax(0, 1fr) auto', height: '100%', minHeight: 0 }}>
      <Box ref={viewportRef} px="lg" py="md" style={{ overflowY: 'auto', minHeight: 0 }} data-testid="chat-viewport">
        <Stack ref={contentRef} gap="md" mih="100%">
          {body}
        </Stack>
      </Box>
      <Box style={{ borderTop: `1px solid ${BORDER}` }}>
        <ChatComposer
          value={composerValue}
          onChange={onComposerChange}
          onSubmit={onSubmit}
          disabled={disabled}
          strings={strings.composer}
        />
      </Box>
    </Box>
  );
}
