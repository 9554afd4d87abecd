// The pieces of the widget's body: the latest tip, the buyers, the quick questions, the asks.
import { Badge, Box, Divider, Group, Loader, Stack, Text, Tooltip, UnstyledButton, Button } from '@mantine/core';
import { ChevronDown } from 'lucide-react';
import { Fragment, useState } from 'react';
import type { Buyer } from '../live';
import { CoachMessage } from '../ui/chat/CoachMessage';
import type { WidgetAsk } from './feed';
import type { WidgetLook } from './looks';

const TEAL = 'var(--mantine-color-teal-5)';

/** Local hh:mm of an ISO time; nothing when it cannot be read. */
export function tipTime(createdAt: string): string {
  const d = new Date(createdAt);
  if (Number.isNaN(d.getTime())) return '';
  return d.toLocaleTimeString(undefined, { hour: '2-digit', minute: '2-digit' });
}

export function LatestTipCard({
  hint,
  createdAt,
  label,
  glass,
  isGenerating,
  generatingLabel,
}: {
  hint: string;
  createdAt: string;
  label: string;
  glass: WidgetLook;
  isGenerating: boolean;
  generatingLabel: string;
}) {
  return (
    <Group wrap="nowrap" gap={10} align="stretch" px={14} py={10} style={{ overflowY: 'auto', flexShrink: 1, minHeight: 0 }}>
      <Box w={2} style={{ background: TEAL, borderRadius: 1, flexShrink: 0 }} />
      <Stack gap={4} style={{ flex: 1, minWidth: 0 }}>
        <Group justify="space-between" wrap="nowrap" gap={8}>
          <Text size="xs" fw={700} style={{ color: TEAL }}>
            {label}
          </Text>
          {isGenerating ? (
            <Group gap={6} wrap="nowrap">
              <Loader size={9} color="teal" />
              <Text size="xs" style={{ color: glass.text.muted }}>
                {generatingLabel}
              </Text>
            </Group>
          ) : (
            <Text size="xs" style={{ color: glass.text.muted }}>
              {tipTime(createdAt)}
            </Text>
          )}
        </Group>
        <Text size="sm" style={{ color: glass.text.primary, whiteSpace: 'pre-wrap', overflowWrap: 'anywhere' }}>
          {hint}
        </Text>
      </Stack>
    </Group>
  );
}

export function scoreColor(score: number): string {
  if (score >= 90) return 'teal';
  if (score >= 80) return 'green';
  if (score >= 75) return 'yellow';
  return 'red';
}

export function buyerDetails(buyer: Buyer): string {
  return [buyer.jobTitle, buyer.compatibilityLevel].filter((s): s is string => !!s).join(' · ');
}

export function BuyerRow({
  buyer,
  expanded,
  onToggle,
  glass,
  doLabel,
  dontLabel,
}: {
  buyer: Buyer;
  expanded: boolean;
  onToggle: () => void;
  glass: WidgetLook;
  doLabel: string;
  dontLabel: string;
}) {
  const details = buyerDetails(buyer);
  const expandable = !!details || !!buyer.do || !!buyer.dont;
  return (
    <Box style={{ background: expanded ? glass.cardHover : undefined, borderRadius: 10 }}>
      <UnstyledButton
        disabled={!expandable}
        onClick={onToggle}
        aria-expanded={expandable ? expanded : undefined}
        w="100%"
        px={8}
        py={6}
        style={{ cursor: expandable ? 'pointer' : 'default' }}
      >
        <Group wrap="nowrap" gap={8}>
          <Box w={6} h={6} style={{ borderRadius: '50%', flexShrink: 0, background: expanded ? TEAL : glass.text.muted }} />
          <Text size="sm" fw={700} style={{ color: glass.text.primary, flexShrink: 0 }}>
            {buyer.name}
          </Text>
          {buyer.style && (
            <Text size="xs" truncate="end" style={{ color: glass.text.secondary, minWidth: 0, flex: 1 }}>
              {buyer.style}
            </Text>
          )}
          {buyer.compatibilityScore != null && (
            <Badge size="sm" variant="light" color={scoreColor(buyer.compatibilityScore)} ml="auto" style={{ flexShrink: 0 }}>
              {buyer.compatibilityScore}
            </Badge>
          )}
        </Group>
      </UnstyledButton>
      {expanded && (
        <Stack gap={4} pl={28} pr={8} pb={8}>
          {details && (
            <Text size="xs" style={{ color: glass.text.secondary }}>
              {details}
            </Text>
          )}
          {buyer.do && (
            <Text size="xs" style={{ color: glass.text.primary }}>
              <Text span fw={700} size="xs" style={{ color: TEAL }}>
                {doLabel}
              </Text>{' '}
              {buyer.do}
            </Text>
          )}
          {buyer.dont && (
            <Text size="xs" style={{ color: glass.text.primary }}>
              <Text span fw={700} size="xs" c="red">
                {dontLabel}
              </Text>{' '}
              {buyer.dont}
            </Text>
          )}
        </Stack>
      )}
    </Box>
  );
}

export function BuyersList({
  buyers,
  glass,
  whosOn,
  tapHint,
  doLabel,
  dontLabel,
}: {
  buyers: readonly Buyer[];
  glass: WidgetLook;
  whosOn: string;
  tapHint: string;
  doLabel: string;
  dontLabel: string;
}) {
  const [open, setOpen] = useState(true);
  const [expanded, setExpanded] = useState<number | null>(null);
  if (buyers.length === 0) return null;
  return (
    <Box style={{ flexShrink: 0 }}>
      <Divider color={glass.dividerColor} />
      <UnstyledButton onClick={() => setOpen((o) => !o)} aria-expanded={open} w="100%" px={14} py={6}>
        <Group wrap="nowrap" gap={6}>
          <ChevronDown
            size={12}
            style={{ color: glass.text.muted, transform: open ? undefined : 'rotate(-90deg)', transition: 'transform 120ms' }}
          />
          <Text size="xs" fw={700} tt="uppercase" style={{ letterSpacing: '0.08em', color: glass.text.muted }}>
            {whosOn}
          </Text>
          {open && (
            <Text size="xs" ml="auto" style={{ color: glass.text.muted }}>
              {tapHint}
            </Text>
          )}
        </Group>
      </UnstyledButton>
      {open && (
        <Stack gap={2} px={6} pb={6}>
          {buyers.map((buyer, i) => (
            <BuyerRow
              key={`${buyer.name}-${i}`}
              buyer={buyer}
              expanded={expanded === i}
              onToggle={() => setExpanded((e) => (e === i ? null : i))}
              glass={glass}
              doLabel={doLabel}
              dontLabel={dontLabel}
            />
          ))}
        </Stack>
      )}
    </Box>
  );
}

export interface QuickAction {
  key: string;
  label: string;
  question: string;
}

export function QuickActionBar({
  actions,
  onAction,
  disabled,
  glass,
}: {
  actions: QuickAction[];
  onAction: (question: string) => void;
  disabled: boolean;
  glass: WidgetLook;
}) {
  return (
    <Box style={{ flexShrink: 0 }}>
      <Divider color={glass.dividerColor} />
      <Group className="widget-actionbar" wrap="nowrap" gap={2} justify="center" px={8} py={4} style={{ overflowX: 'auto' }}>
        {actions.map((a, i) => (
          <Fragment key={a.key}>
            {i > 0 && (
              <Text span size="xs" style={{ color: glass.text.muted }}>
                ·
              </Text>
            )}
            <Tooltip label={a.question}>
              <Button
                variant="subtle"
                size="compact-xs"
                fz={13}
                fw={500}
                disabled={disabled}
                onClick={() => onAction(a.question)}
                styles={{ root: { color: glass.text.secondary, flexShrink: 0 } }}
              >
                {a.label}
              </Button>
            </Tooltip>
          </Fragment>
        ))}
      </Group>
      <Divider color={glass.dividerColor} />
    </Box>
  );
}

export function WidgetAskItem({
  item,
  glass,
  thinkingLabel,
  noResponseLabel,
}: {
  item: WidgetAsk;
  glass: WidgetLook;
  thinkingLabel: string;
  noResponseLabel: string;
}) {
  const createdAt = Date.parse(item.createdAt);
  return (
    <Stack gap={6}>
      <Box
        px={12}
        py={8}
        ml="auto"
        maw="90%"
        style={{ ...glass.userBubble, borderRadius: 14, color: glass.text.primary, fontSize: 14, overflowWrap: 'anywhere' }}
      >
        {item.message}
      </Box>
      {item.hint !== null ? (
        <CoachMessage role="assistant" content={item.hint} createdAt={Number.isNaN(createdAt) ? null : createdAt} narrowLayout />
      ) : item.interrupted ? (
        <Text size="xs" style={{ color: glass.text.muted }}>
          {noResponseLabel}
        </Text>
      ) : (
        <Group gap={6}>
          <Loader size={12} color="teal" />
          <Text size="xs" style={{ color: glass.text.muted }}>
            {thinkingLabel}
          </Text>
        </Group>
      )}
    </Stack>
  );
}
