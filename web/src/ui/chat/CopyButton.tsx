import { ActionIcon, Tooltip } from '@mantine/core';
import { useClipboard } from '@mantine/hooks';
import { Check, Copy } from 'lucide-react';

export const COPY_CONFIRMATION_MS = 2000;

/** Copies `text`; for 2 s afterwards it reads `copiedLabel`, turns teal and shows a check. */
export function CopyButton({ text, copyLabel, copiedLabel }: { text: string; copyLabel: string; copiedLabel: string }) {
  const clipboard = useClipboard({ timeout: COPY_CONFIRMATION_MS });
  const label = clipboard.copied ? copiedLabel : copyLabel;
  return (
    <Tooltip label={label} withArrow>
      <ActionIcon
        variant="subtle"
        size="sm"
        color={clipboard.copied ? 'teal' : 'gray'}
        aria-label={label}
        onClick={() => clipboard.copy(text)}
      >
        {clipboard.copied ? <Check size={14} /> : <Copy size={14} />}
      </ActionIcon>
    </Tooltip>
  );
}
