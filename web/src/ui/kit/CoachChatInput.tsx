import { useState, type ReactNode } from 'react';
import { ActionIcon, Avatar, Box, Group, Paper, Textarea, Tooltip } from '@mantine/core';
import { SendHorizontal } from 'lucide-react';
import { submitOnEnter } from '../chat/ChatComposer';
import classes from './kit.module.css';

export interface CoachPersona {
  displayName: string;
  avatarUrl?: string;
}

export const COACH_PERSONAS: Record<string, CoachPersona> = {
  zuvo: { displayName: 'Zuvo', avatarUrl: '/assets/zuvo.png' },
};

/** A persona key without an entry displays as itself. */
export function coachPersona(coachType: string): CoachPersona {
  return COACH_PERSONAS[coachType] ?? { displayName: coachType };
}

export interface CoachChatInputProps {
  /** Translate function bound to liveSession.ask. */
  t: (key: string, values?: Record<string, unknown>) => string;
  coachType?: string;
  onSend: (text: string) => void;
  disabled?: boolean;
  placeholder?: string;
  /** The microphone mode is not part of this program; the input never opens a microphone. */
  showMic?: false;
  autoFocus?: boolean;
  size?: 'sm' | 'md';
  surface?: 'solid' | 'glass';
  leftActions?: ReactNode;
}

const SOLID_PAPER = 'light-dark(var(--mantine-color-white), var(--mantine-color-dark-7))';
const GLASS_PAPER = 'light-dark(rgb(255 255 255 / 0.15), rgb(255 255 255 / 0.05))';
const GLASS_BORDER = '1px solid light-dark(rgb(255 255 255 / 0.2), rgb(255 255 255 / 0.1))';

/** The question box of the floating widget; it holds its own text and clears it on send. */
export function CoachChatInput({
  t,
  coachType = 'zuvo',
  onSend,
  disabled = false,
  placeholder,
  autoFocus = false,
  size = 'md',
  surface = 'solid',
  leftActions,
}: CoachChatInputProps) {
  const [text, setText] = useState('');
  const persona = coachPersona(coachType);
  const trimmed = text.trim();
  const canSend = !disabled && trimmed !== '';
  const send = () => {
    if (!canSend) return;
    onSend(trimmed);
    setText('');
  };
  const small = size === 'sm';

  const row = (
    <Group wrap="nowrap" gap="xs" px="sm" mih={small ? 38 : 60} style={{ background: 'transparent', boxShadow: 'none' }}>
      {leftActions ?? (
        <Avatar src={persona.avatarUrl} alt={persona.displayName} size={30} radius="xl">
          {persona.displayName.charAt(0)}
        </Avatar>
      )}
      <Textarea
        variant="unstyled"
        autosize
        minRows={1}
        maxRows={16}
        size="md"
        style={{ flex: 1 }}
        styles={{ input: { background: 'transparent' } }}
        autoFocus={autoFocus}
        placeholder={placeholder ?? t('chatPlaceholder', { name: persona.displayName })}
        aria-label={placeholder ?? persona.displayName}
        value={text}
        onChange={(e) => setText(e.currentTarget.value)}
        onKeyDown={(e) => submitOnEnter(e, canSend, send)}
      />
      <Tooltip label={t('sendMessage')} withArrow>
        <ActionIcon
          className={classes.sendButton}
          radius="xl"
          size={small ? 'md' : 'lg'}
          aria-label={t('sendMessage')}
          disabled={!canSend}
          onClick={send}
        >
          <SendHorizontal size={small ? 16 : 20} />
        </ActionIcon>
      </Tooltip>
    </Group>
  );

  if (surface === 'glass') {
    return (
      <Box mx={6}>
        <Paper
          radius="lg"
          p={0}
          style={{ backgroundColor: GLASS_PAPER, backdropFilter: 'blur(12px)', WebkitBackdropFilter: 'blur(12px)', border: GLASS_BORDER }}
        >
          {row}
        </Paper>
      </Box>
    );
  }
  return (
    <Box
      className="vtr-gradient-border"
      mx={6}
      p={2}
      style={{ borderRadius: 'var(--mantine-radius-xl)', boxShadow: 'var(--mantine-shadow-sm)' }}
    >
      <Paper radius="lg" p={0} style={{ backgroundColor: SOLID_PAPER }}>
        {row}
      </Paper>
    </Box>
  );
}
