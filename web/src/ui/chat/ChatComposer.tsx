import type { KeyboardEvent } from 'react';
import { ActionIcon, Button, Group, Textarea } from '@mantine/core';
import { ChevronUp, SendHorizontal } from 'lucide-react';
import classes from './chat.module.css';

export const COMPOSER_MAX_LENGTH = 2000;

export interface ChatComposerStrings {
  placeholder: string;
  ariaLabel: string;
  thread: string;
  hideThread: string;
  submitAria: string;
}

export interface ChatComposerProps {
  value: string;
  onChange: (value: string) => void;
  onSubmit: () => void;
  disabled?: boolean;
  threadOpen?: boolean;
  onToggleThread?: () => void;
  strings: ChatComposerStrings;
}

/** Enter sends (when allowed) and never inserts a line break; Shift+Enter does. */
export function submitOnEnter(event: KeyboardEvent, canSubmit: boolean, submit: () => void) {
  if (event.key !== 'Enter' || event.shiftKey || event.nativeEvent.isComposing) return;
  event.preventDefault();
  if (canSubmit) submit();
}

/** The chat input line. The caller owns the text and clears it after submitting. */
export function ChatComposer({
  value,
  onChange,
  onSubmit,
  disabled = false,
  threadOpen = false,
  onToggleThread,
  strings,
}: ChatComposerProps) {
  const canSubmit = !disabled && value.trim() !== '';
  return (
    <Group wrap="nowrap" gap="sm" px="md" py="sm" align="center">
      <Textarea
        variant="unstyled"
        autosize
        minRows={1}
        maxRows={4}
        style={{ flex: 1 }}
        placeholder={strings.placeholder}
        aria-label={strings.ariaLabel}
        value={value}
        onChange={(e) => onChange(e.currentTarget.value.slice(0, COMPOSER_MAX_LENGTH))}
        onKeyDown={(e) => submitOnEnter(e, canSubmit, onSubmit)}
      />
      {onToggleThread && (
        <Button
          variant="subtle"
          color="gray"
          size="compact-sm"
          onClick={onToggleThread}
          rightSection={<ChevronUp size={14} className={classes.chevron} data-open={threadOpen || undefined} />}
        >
          {threadOpen ? strings.hideThread : strings.thread}
        </Button>
      )}
      <ActionIcon
        variant="filled"
        color="teal"
        size="lg"
        radius="md"
        aria-label={strings.submitAria}
        disabled={!canSubmit}
        onClick={onSubmit}
      >
        <SendHorizontal size={18} />
      </ActionIcon>
    </Group>
  );
}
