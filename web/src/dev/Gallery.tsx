// Development gallery: every kit component, in the colour scheme chosen at the top.
import { useMemo, useState, type ReactNode } from 'react';
import {
  Badge,
  Box,
  Button,
  Card,
  Chip,
  Group,
  Kbd,
  Loader,
  Paper,
  SegmentedControl,
  Select,
  SimpleGrid,
  Stack,
  Switch,
  Text,
  TextInput,
  ThemeIcon,
  Title,
  Tooltip,
  useMantineColorScheme,
} from '@mantine/core';
import { Sparkles } from 'lucide-react';
import { setLanguage, supportedLanguages, useScopedTranslation } from '../i18n';
import {
  ChatComposer,
  ChatThread,
  CoachChatInput,
  CoachMessage,
  DataTable,
  MarkdownContent,
  palettes,
  StatusPill,
  WorkspaceSwitcher,
  type DataTableColumn,
} from '../ui';

const SAMPLE_MARKDOWN = `### Handle the pricing objection
Acknowledge first, then **reframe around value**. Keep it _short_ and ~~defensive~~ calm.

1. Ask what they compare against
2. Quantify the cost of the status quo
3. Offer a pilot

- Use \`ROI\` numbers they gave you
- Link: [pricing guide](https://example.com/pricing) · [unsafe](javascript:alert(1))

> "We already have a tool for this."

---
\`\`\`text
Follow-up: send the case study today.
\`\`\``;

interface Turn {
  id: string;
  message?: string;
  hint: string;
  createdAt: number;
}

interface Row {
  id: string;
  title: string;
  when: string;
  status: 'recording' | 'scheduled' | 'ended' | 'failed';
  group: string;
}

const STATUS_LOOK: Record<Row['status'], { label: string; color: string; pulse?: boolean }> = {
  recording: { label: 'Live', color: 'red', pulse: true },
  scheduled: { label: 'Scheduled', color: 'blue' },
  ended: { label: 'Completed', color: 'teal' },
  failed: { label: 'Failed', color: 'gray' },
};

const ROWS: Row[] = Array.from({ length: 45 }, (_, i) => ({
  id: `m${i + 1}`,
  title: ['Discovery call', 'Pricing review', 'Renewal sync', 'Demo with Globex'][i % 4] + ` #${i + 1}`,
  when: i < 3 ? `Today ${9 + i}:00` : `Mar ${28 - Math.floor(i / 2)} 14:30`,
  status: i === 0 ? 'recording' : i < 3 ? 'scheduled' : i % 7 === 0 ? 'failed' : 'ended',
  group: i < 3 ? 'Today' : 'Past',
}));

const WORKSPACES = [
  { id: 'w1', name: 'Acme Sales' },
  { id: 'w2', name: 'Globex Enterprise' },
  { id: 'w3', name: '  north star' },
];

function Section({ title, children }: { title: string; children: ReactNode }) {
  return (
    <Stack gap="sm">
      <Title order={4}>{title}</Title>
      {children}
    </Stack>
  );
}

function Palettes() {
  return (
    <Stack gap={4}>
      {Object.entries(palettes).map(([name, shades]) => (
        <Group key={name} gap={4} wrap="nowrap">
          <Text size="xs" w={90} c="dimmed">
            {name}
          </Text>
          {shades.map((shade, i) => (
            <Tooltip key={i} label={`${name}.${i} ${shade}`}>
              <Box w={28} h={20} style={{ background: shade, borderRadius: 4 }} />
            </Tooltip>
          ))}
        </Group>
      ))}
    </Stack>
  );
}

function ThemeSamples() {
  const [segment, setSegment] = useState('live');
  return (
    <SimpleGrid cols={{ base: 1, md: 2 }} spacing="lg">
      <Card>
        <Stack gap="sm">
          <Group gap="xs">
            <Button>Primary</Button>
            <Button variant="light">Light</Button>
            <Button variant="default">Default</Button>
            <Button variant="gradient">Gradient</Button>
          </Group>
          <Group gap="xs">
            <Button loading>Loading</Button>
            <Button variant="gradient" loading>
              Gradient
            </Button>
            <Button disabled>Disabled</Button>
          </Group>
          <Group gap="lg" align="center">
            <Loader />
            <Loader type="spinnerMono" color="teal" />
            <Loader type="bars" />
            <Loader type="dots" />
            <Loader type="oval" />
          </Group>
          <Group gap="xs">
            <ThemeIcon>
              <Sparkles size={18} />
            </ThemeIcon>
            <ThemeIcon color="teal">
              <Sparkles size={18} />
            </ThemeIcon>
            <Badge>Badge</Badge>
            <Badge color="violet" variant="light">
              Violet
            </Badge>
            <Switch label="Switch" defaultChecked />
          </Group>
        </Stack>
      </Card>
      <Card>
        <Stack gap="sm">
          <Group gap="xs">
            {(['violet', 'blue', 'pink', 'orange', 'green', 'gray', 'red'] as const).map((color, i) => (
              <Chip key={color} variant="light" color={color} defaultChecked={i % 2 === 0} size="xs">
                {color}
              </Chip>
            ))}
          </Group>
          <Group gap="xs">
            <Chip defaultChecked size="xs">
              filled
            </Chip>
            <Chip variant="outline" size="xs">
              outline
            </Chip>
            <Chip disabled size="xs">
              disabled
            </Chip>
          </Group>
          <SegmentedControl
            value={segment}
            onChange={setSegment}
            data={[
              { value: 'live', label: 'Live' },
              { value: 'post', label: 'Post Call Analysis' },
              { value: 'summary', label: 'Summary' },
            ]}
          />
          <TextInput label="Input" placeholder="Focus me" />
          <Paper p="sm" withBorder>
            <Text size="sm">Paper surface</Text>
            <Text fz="label" c="dimmed">
              label size 12.5px
            </Text>
            <Text fz="micro" c="dimmed">
              micro size 11.5px
            </Text>
          </Paper>
        </Stack>
      </Card>
    </SimpleGrid>
  );
}

function ChatSamples() {
  const now = Date.now();
  const [turns, setTurns] = useState<Turn[]>([
    { id: '1', message: 'They said the price is too high. What do I say?', hint: 'Buyer: we cannot justify this --- Rep: let us look at the cost of waiting.', createdAt: now - 120_000 },
    { id: '2', message: 'Give me a closing line.', hint: 'Try: **"If we can show a 3x return in the pilot, are you comfortable moving ahead?"** {"conversationEnded": false}', createdAt: now - 60_000 },
    { id: '3', message: 'And the next question?', hint: '...', createdAt: now },
  ]);
  const [draft, setDraft] = useState('');
  const [composerText, setComposerText] = useState('');
  const [threadOpen, setThreadOpen] = useState(false);
  const strings = {
    placeholder: 'Ask Zuvo anything about this call…',
    ariaLabel: 'Ask Zuvo',
    thread: 'Thread',
    hideThread: 'Hide thread',
    submitAria: 'Send message',
  };
  return (
    <SimpleGrid cols={{ base: 1, md: 2 }} spacing="lg">
      <Card p={0} h={520}>
        <ChatThread
          turns={turns}
          isHistoryLoading={false}
          composerValue={draft}
          onComposerChange={setDraft}
          onSubmit={() => {
            setTurns((t) => [...t, { id: String(t.length + 1), message: draft.trim(), hint: 'Good question — **anchor on their goal**.', createdAt: Date.now() }]);
            setDraft('');
          }}
          strings={{ emptyLine: 'Ask me anything about this call', composer: strings }}
          renderTurn={(turn) => (
            <Stack gap="md">
              {turn.message && <CoachMessage role="user" content={turn.message} createdAt={turn.createdAt} />}
              <CoachMessage
                role="assistant"
                content={turn.hint === '...' ? '' : turn.hint}
                isStreaming={turn.hint === '...'}
                createdAt={turn.createdAt}
              />
            </Stack>
          )}
        />
      </Card>
      <Stack gap="md">
        <Card p={0}>
          <ChatComposer
            value={composerText}
            onChange={setComposerText}
            onSubmit={() => setComposerText('')}
            threadOpen={threadOpen}
            onToggleThread={() => setThreadOpen((o) => !o)}
            strings={strings}
          />
        </Card>
        <Card h={180} p={0}>
          <ChatThread
            turns={[]}
            isHistoryLoading
            composerValue=""
            onComposerChange={() => {}}
            onSubmit={() => {}}
            renderTurn={() => null}
            strings={{ emptyLine: '', composer: strings }}
          />
        </Card>
        <Card>
          <CoachMessage role="assistant" content="Still thinking about this one" isStreaming narrowLayout />
        </Card>
      </Stack>
    </SimpleGrid>
  );
}

function KitSamples() {
  const tHistory = useScopedTranslation('history.pagination');
  const tAsk = useScopedTranslation('liveSession.ask');
  const tWidget = useScopedTranslation('widget');
  const [selected, setSelected] = useState<string[]>(['m2']);
  const [sort, setSort] = useState<{ by: string; dir: 'asc' | 'desc' }>({ by: 'when', dir: 'desc' });
  const [workspace, setWorkspace] = useState('w1');
  const [sent, setSent] = useState<string[]>([]);
  const rows = useMemo(() => (sort.dir === 'asc' ? [...ROWS].reverse() : ROWS), [sort.dir]);
  const columns: DataTableColumn<Row>[] = [
    { key: 'title', header: 'Meeting', sortable: true, render: (r) => <Text size="sm" fw={500}>{r.title}</Text> },
    { key: 'when', header: 'Date', sortable: true, width: 160 },
    {
      key: 'status',
      header: 'Status',
      width: 180,
      render: (r) => <StatusPill {...STATUS_LOOK[r.status]} />,
    },
    { key: 'actions', header: 'Actions', align: 'right', width: 110, render: () => <Button size="compact-sm" variant="light">View</Button> },
  ];
  return (
    <Stack gap="lg">
      <DataTable
        data={rows}
        columns={columns}
        getRowId={(r) => r.id}
        enableSelection
        selectedIds={selected}
        onSelectionChange={setSelected}
        isRowSelectable={(r) => r.status !== 'recording'}
        minWidth={520}
        sortBy={sort.by}
        sortDirection={sort.dir}
        onSortChange={(by) => setSort((s) => ({ by, dir: s.by === by && s.dir === 'desc' ? 'asc' : 'desc' }))}
        groupBy={(r) => r.group}
        labels={{
          showingRange: (start, end, total) => tHistory('showing', { start, end, total }),
          noResults: tHistory('noResults'),
          perPage: (size) => tHistory('perPage', { size }),
        }}
      />
      <Group gap="xs">
        <StatusPill label="Live" color="red" pulse />
        <StatusPill label="Joining" color="yellow" />
        <StatusPill label="Scheduled" color="blue" />
        <StatusPill label="Completed" color="teal" variant="outline" />
        <StatusPill label="Cancelled" color="gray" variant="filled" />
      </Group>
      <SimpleGrid cols={{ base: 1, md: 3 }} spacing="lg">
        <Card>
          <WorkspaceSwitcher
            workspaces={WORKSPACES}
            currentWorkspaceId={workspace}
            onWorkspaceChange={setWorkspace}
            labels={{ label: 'Workspace', searchPlaceholder: 'Search workspaces…' }}
          />
        </Card>
        <Card>
          <Group>
            <WorkspaceSwitcher
              workspaces={WORKSPACES}
              currentWorkspaceId={workspace}
              onWorkspaceChange={setWorkspace}
              compact
              labels={{ label: 'Workspace', searchPlaceholder: 'Search workspaces…' }}
            />
            <Text size="sm" c="dimmed">
              compact
            </Text>
          </Group>
        </Card>
        <Card>
          <Text size="xs" c="dimmed">
            Sent: {sent.join(' · ') || '—'}
          </Text>
        </Card>
      </SimpleGrid>
      <SimpleGrid cols={{ base: 1, md: 2 }} spacing="lg">
        <Stack gap="xs">
          <Text size="xs" c="dimmed">
            solid, md
          </Text>
          <CoachChatInput t={tAsk} onSend={(s) => setSent((l) => [...l, s])} placeholder={tAsk('placeholder')} />
        </Stack>
        <Box p="md" style={{ borderRadius: 16, background: 'linear-gradient(135deg, #5c8bef, #8b5cf6 60%, #22c55e)' }}>
          <Text size="xs" c="white" mb="xs">
            glass, sm, with key hint
          </Text>
          <CoachChatInput
            t={tAsk}
            onSend={(s) => setSent((l) => [...l, s])}
            placeholder={tAsk('placeholder')}
            size="sm"
            surface="glass"
            leftActions={
              <Tooltip label={tWidget('sendHint')}>
                <Kbd size="xs">↵</Kbd>
              </Tooltip>
            }
          />
        </Box>
      </SimpleGrid>
    </Stack>
  );
}

function Logos() {
  return (
    <Group gap="xl" align="center">
      <img src="/logos/vantiro-colorful.svg" alt="Vantiro" style={{ height: 28 }} />
      <Box bg="dark.7" p="xs" style={{ borderRadius: 8 }}>
        <img src="/logos/vantiro-white.svg" alt="Vantiro" style={{ height: 28, display: 'block' }} />
      </Box>
      <img src="/logos/vantiro-small.svg" alt="Vantiro" style={{ height: 24 }} />
      <Box bg="dark.7" p="xs" style={{ borderRadius: 8 }}>
        <img src="/logos/vantiro-small-white.svg" alt="Vantiro" style={{ height: 24, display: 'block' }} />
      </Box>
      <img src="/assets/zuvo.png" alt="Zuvo" style={{ width: 48, height: 48 }} />
    </Group>
  );
}

/** The gallery screen. */
export default function Gallery() {
  const { colorScheme, setColorScheme } = useMantineColorScheme();
  const tSidebar = useScopedTranslation('sidebar');
  const [language, setLanguageState] = useState('en');
  return (
    <Box h="100%" style={{ overflowY: 'auto' }}>
      <Stack gap="xl" p="xl" maw={1280} mx="auto">
        <Group justify="space-between">
          <Title order={2}>Kit gallery</Title>
          <Group gap="sm">
            <Select
              size="xs"
              w={140}
              value={language}
              allowDeselect={false}
              data={supportedLanguages.map((l) => ({ value: l.code, label: `${l.flag} ${l.name}` }))}
              onChange={(code) => {
                if (!code) return;
                setLanguageState(code);
                setLanguage(code);
              }}
            />
            <SegmentedControl
              size="xs"
              value={colorScheme === 'light' ? 'light' : 'dark'}
              onChange={(v) => setColorScheme(v as 'light' | 'dark')}
              data={[
                { value: 'dark', label: tSidebar('dark') },
                { value: 'light', label: tSidebar('light') },
              ]}
            />
          </Group>
        </Group>
        <Section title="Logos">
          <Logos />
        </Section>
        <Section title="Palettes">
          <Palettes />
        </Section>
        <Section title="Theme">
          <ThemeSamples />
        </Section>
        <Section title="Markdown">
          <Card>
            <MarkdownContent content={SAMPLE_MARKDOWN} textSize="sm" />
          </Card>
        </Section>
        <Section title="Chat">
          <ChatSamples />
        </Section>
        <Section title="Table, pills, workspaces, coach input">
          <KitSamples />
        </Section>
      </Stack>
    </Box>
  );
}
