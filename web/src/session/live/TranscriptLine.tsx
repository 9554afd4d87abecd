// One transcript line, with the tip that belongs to it or the marker of one being written.
// A line is a few plain elements styled by live.css: a long meeting holds thousands of them.
import { memo } from 'react';
import { ActionIcon, Button, Group, Loader, Text, Tooltip } from '@mantine/core';
import { Check, Copy, MessageCircleQuestion } from 'lucide-react';
import type { TranscriptChunk } from '../../live';
import { formatLineTime } from '../clock';
import { speakerColor, speakerInitial, speakerLabel } from '../speaker';
import type { AutoTip } from '../tips';
import { useCopyFeedback } from './useCopyFeedback';

export interface LineTexts {
  you: string;
  zuvoTip: string;
  copy: string;
  copied: string;
  askAboutThis: string;
  autoPending: string;
}

export interface TranscriptLineProps {
  chunk: TranscriptChunk;
  isRep: boolean;
  tip: AutoTip | undefined;
  pending: boolean;
  selected: boolean;
  texts: LineTexts;
  register: (seq: number, el: HTMLElement | null) => void;
  onTipFocus: (id: string) => void;
  onAskAbout: (tip: AutoTip) => void;
}

export const TranscriptLine = memo(function TranscriptLine(props: TranscriptLineProps) {
  const { chunk, isRep, tip, pending, selected, texts, register, onTipFocus, onAskAbout } = props;
  return (
    <div ref={(el) => register(chunk.chunkSeq, el)} data-seq={chunk.chunkSeq} data-testid="transcript-line">
      <div className="vtr-line-row">
        <span className="vtr-line-time">{formatLineTime(chunk.startMs)}</span>
        <span className="vtr-line-avatar" data-color={speakerColor(chunk.speakerId, isRep)}>{speakerInitial(chunk)}</span>
        <div className="vtr-line-body">
          <div className="vtr-line-speaker">
            {speakerLabel(chunk)}
            {isRep && <span className="vtr-line-you">{texts.you}</span>}
          </div>
          <div className="vtr-line-text">{chunk.text}</div>
        </div>
      </div>
      {tip ? (
        <InlineTip tip={tip} selected={selected} texts={texts} onFocus={onTipFocus} onAskAbout={onAskAbout} />
      ) : pending ? (
        <PendingTipMarker text={texts.autoPending} />
      ) : null}
    </div>
  );
});

function InlineTip({ tip, selected, texts, onFocus, onAskAbout }: { tip: AutoTip; selected: boolean; texts: LineTexts; onFocus: (id: string) => void; onAskAbout: (tip: AutoTip) => void }) {
  const { copied, copy } = useCopyFeedback();
  return (
    <div
      className="vtr-inline-tip"
      data-selected={selected}
      data-testid="inline-tip"
      onClick={() => onFocus(tip.id)}
      style={{ padding: '6px 12px', margin: '2px 0 10px 78px' }}
    >
      <Text size="xs" fw={700} c="teal" tt="uppercase" style={{ letterSpacing: '0.06em' }}>
        {texts.zuvoTip}
      </Text>
      <Text size="sm" style={{ whiteSpace: 'pre-wrap' }}>
        {tip.hint}
      </Text>
      <Group gap={4} mt={4}>
        <Tooltip label={copied ? texts.copied : texts.copy}>
          <ActionIcon
            size="sm"
            variant="subtle"
            color={copied ? 'teal' : 'gray'}
            aria-label={copied ? texts.copied : texts.copy}
            onClick={(e) => {
              e.stopPropagation();
              void copy(tip.hint);
            }}
          >
            {copied ? <Check size={14} /> : <Copy size={14} />}
          </ActionIcon>
        </Tooltip>
        <Button
          size="compact-xs"
          variant="subtle"
          color="teal"
          leftSection={<MessageCircleQuestion size={12} />}
          onClick={(e) => {
            e.stopPropagation();
            onAskAbout(tip);
          }}
        >
          {texts.askAboutThis}
        </Button>
      </Group>
    </div>
  );
}

function PendingTipMarker({ text }: { text: string }) {
  return (
    <div className="vtr-pending-tip" data-testid="pending-tip" style={{ margin: '2px 0 10px 78px', padding: '6px 12px', display: 'flex', gap: 8, alignItems: 'center' }}>
      <Loader type="dots" size="xs" color="blue" />
      <Text size="xs" c="dimmed">
        {text}
      </Text>
    </div>
  );
}
