// Sends a finished meeting's summary by e-mail: recipients, sections, a note.
import { useEffect, useMemo, useRef, useState } from 'react';
import { Badge, Button, Checkbox, CloseButton, Loader, Modal, Textarea, TextInput, Tooltip } from '@mantine/core';
import { useMediaQuery } from '@mantine/hooks';
import { notifications } from '@mantine/notifications';
import { Search, X } from 'lucide-react';
import { useScopedTranslation, type ScopedT } from '../../../i18n';
import { twoDigits } from '../../clock';
import { MicroLabel, SectionHeading } from '../../review';
import { isShareRequestError, useShareOptions, useShareSummary, type ShareConfig } from './api';
import {
  CLOSE_AFTER_SENT_MS,
  MAX_EXTERNAL,
  NOTE_MAX,
  externalRecipients,
  formatReceived,
  isSendable,
  matchesSearch,
  parseAddresses,
  teammateKey,
  type ShareRecipient,
} from './model';
import './share.css';

export interface ShareSummaryDialogProps {
  opened: boolean;
  onClose: () => void;
  config: ShareConfig;
  locale: string;
}

const toggled = (list: string[], key: string) => (list.includes(key) ? list.filter((k) => k !== key) : [...list, key]);

function recipientNote(r: ShareRecipient, t: ScopedT, locale: string): string {
  const parts: string[] = [];
  if (r.wasOnCall) parts.push(t('wasOnCall'));
  if (r.receivedAt) parts.push(t('alreadyReceived', { date: formatReceived(r.receivedAt, locale) }));
  return parts.join(' · ');
}

export function ShareSummaryDialog({ opened, onClose, config, locale }: ShareSummaryDialogProps) {
  const t = useScopedTranslation('liveSession.summary.share');
  const options = useShareOptions(config, opened);
  const send = useShareSummary(config);
  const narrow = useMediaQuery('(max-width: 900px)');
  const [search, setSearch] = useState('');
  const [teammates, setTeammates] = useState<string[]>([]);
  const [attendees, setAttendees] = useState<string[]>([]);
  const [typed, setTyped] = useState<string[]>([]);
  const [entry, setEntry] = useState('');
  const [entryError, setEntryError] = useState<string | null>(null);
  const [sections, setSections] = useState<string[]>([]);
  const [note, setNote] = useState('');
  const [sent, setSent] = useState<number | null>(null);
  const [statusError, setStatusError] = useState<string | null>(null);
  const prepared = useRef(false);
  const closeTimer = useRef<number | undefined>(undefined);
  const data = options.data;

  useEffect(() => {
    if (!opened) {
      prepared.current = false;
      return;
    }
    if (!data || prepared.current) return;
    prepared.current = true;
    setSearch('');
    setTeammates([]);
    setAttendees([]);
    setTyped([]);
    setEntry('');
    setEntryError(null);
    setNote('');
    setStatusError(null);
    setSent(null);
    setSections(data.sections.some((s) => s.key === 'overview') ? ['overview'] : []);
  }, [opened, data]);
  useEffect(() => () => window.clearTimeout(closeTimer.current), []);

  const externals = useMemo(() => externalRecipients(attendees, typed), [attendees, typed]);
  const count = teammates.length + externals.length;
  const sending = send.isPending;
  const changed = () => {
    setSent(null);
    setStatusError(null);
  };
  const limitText = t('externalLimitReached', { max: MAX_EXTERNAL });

  const toggleAttendee = (email: string) => {
    if (!attendees.includes(email) && !externals.includes(email) && externals.length >= MAX_EXTERNAL) {
      setEntryError(limitText);
      return;
    }
    changed();
    setAttendees((a) => toggled(a, email));
  };
  const addTyped = () => {
    const r = parseAddresses(entry, externals);
    if (r.ok) {
      changed();
      setTyped((list) => [...list, ...r.added]);
      setEntry('');
      setEntryError(null);
    } else if (r.error === 'invalid') setEntryError(t('externalInvalidEmail'));
    else if (r.error === 'limit') setEntryError(limitText);
  };

  const sendable = isSendable({ hasOptions: !!data, sending, sent: sent !== null, sections: sections.length, teammates: teammates.length, externals: externals.length });
  const submit = () => {
    if (!sendable) return;
    setStatusError(null);
    send.mutate(
      { sectionKeys: sections, teammateUserIds: teammates, externalEmails: externals, note },
      {
        onSuccess: (result) => {
          if (result.failed.length > 0) {
            setStatusError(t('partialFailureMessage', { emails: result.failed.join(', ') }));
            return;
          }
          notifications.show({ color: 'teal', message: t('sentStatus', { n: result.sent }) });
          setSent(result.sent);
          closeTimer.current = window.setTimeout(onClose, CLOSE_AFTER_SENT_MS);
        },
        onError: () => setStatusError(t('sendErrorMessage')),
      },
    );
  };

  const internalWarning = !!data && externals.length > 0 && data.sections.some((s) => s.internalOnly && sections.includes(s.key));
  let status: string;
  if (sent !== null) status = t('sentStatus', { n: sent });
  else if (count === 0) status = t('noRecipientsStatus');
  else status = t('statusLine', { n: count, noun: count === 1 ? t('recipientSingular') : t('recipientPlural'), selected: sections.length, total: data?.sections.length ?? 0 });

  const shownTeammates = data?.teammates.filter((r) => matchesSearch(r, search)) ?? [];
  const shownAttendees = data?.externalAttendees.filter((r) => matchesSearch(r, search)) ?? [];

  let body;
  if (options.isError) {
    const noAccess = isShareRequestError(options.error) && options.error.status === 404;
    body = (
      <div style={{ padding: 26, color: 'var(--mantine-color-red-text)' }} data-testid="share-load-error">
        {noAccess ? t('loadErrorNoAccess') : t('loadErrorGeneric')}
      </div>
    );
  } else if (!data) {
    body = (
      <div style={{ padding: 40, display: 'flex', justifyContent: 'center' }}>
        <Loader size="sm" />
      </div>
    );
  } else {
    const recipientRow = (r: ShareRecipient, checked: boolean, onToggle: () => void) => {
      const noteLine = recipientNote(r, t, locale);
      const sub = [r.roleTitle, r.email].filter(Boolean).join(' · ');
      return (
        <Checkbox.Card key={`${r.userId ?? ''}|${r.email}`} className="vtr-share-card" checked={checked} onClick={onToggle} disabled={sending} data-testid="share-recipient" data-email={r.email}>
          <div style={{ display: 'flex', gap: 10, alignItems: 'flex-start' }}>
            <Checkbox.Indicator size="xs" disabled={sending} style={{ marginTop: 3 }} />
            <div style={{ minWidth: 0 }}>
              <div style={{ display: 'flex', gap: 6, alignItems: 'center' }}>
                <span style={{ fontWeight: 600 }}>{r.name || r.email}</span>
                {r.userId === undefined && (
                  <Badge size="xs" variant="light" color="gray">
                    {t('externalAttendeeBadge')}
                  </Badge>
                )}
              </div>
              {sub && <div className="vtr-share-dim">{sub}</div>}
              {noteLine && <div className="vtr-share-dim">{noteLine}</div>}
            </div>
          </div>
        </Checkbox.Card>
      );
    };
    body = (
      <div className="vtr-share-body vtr-scroll" data-narrow={narrow}>
        <div className="vtr-share-recipients">
          <div style={{ display: 'flex', alignItems: 'center', gap: 8 }}>
            <MicroLabel>{t('recipientsLabel')}</MicroLabel>
            <span style={{ fontFamily: 'var(--mantine-font-family-monospace)', color: 'var(--mantine-primary-color-filled)', fontWeight: 600, fontSize: 12 }} data-testid="share-count">
              {twoDigits(count)}
            </span>
            <span style={{ flex: 1 }} />
            <Button
              size="compact-xs"
              variant="subtle"
              disabled={sending}
              onClick={() => {
                changed();
                setTeammates([]);
                setAttendees([]);
                setTyped([]);
              }}
            >
              {t('clear')}
            </Button>
          </div>
          <TextInput size="xs" data-autofocus leftSection={<Search size={13} />} placeholder={t('searchPlaceholder')} aria-label={t('searchPlaceholder')} value={search} disabled={sending} onChange={(e) => setSearch(e.currentTarget.value)} />
          <div className="vtr-share-list">
            {shownTeammates.map((r) => recipientRow(r, teammates.includes(teammateKey(r)), () => (changed(), setTeammates((l) => toggled(l, teammateKey(r))))))}
            {shownAttendees.map((r) => recipientRow(r, attendees.includes(r.email), () => toggleAttendee(r.email)))}
          </div>
          <div style={{ height: 1, background: 'var(--mantine-color-default-border)' }} />
          <div style={{ display: 'flex', flexDirection: 'column', gap: 8 }}>
            <div style={{ display: 'flex', gap: 8, alignItems: 'center' }}>
              <MicroLabel>{t('externalLabel')}</MicroLabel>
              <span style={{ fontFamily: 'var(--mantine-font-family-monospace)', color: 'var(--mantine-color-dimmed)', fontSize: 12 }}>{twoDigits(typed.length)}</span>
            </div>
            <div style={{ display: 'flex', gap: 8, alignItems: 'flex-start' }}>
              <TextInput
                size="xs"
                style={{ flex: 1 }}
                placeholder={t('externalPlaceholder')}
                aria-label={t('externalLabel')}
                value={entry}
                error={entryError}
                disabled={sending}
                onChange={(e) => {
                  setEntry(e.currentTarget.value);
                  setEntryError(null);
                }}
                onKeyDown={(e) => {
                  if (e.key === 'Enter') {
                    e.preventDefault();
                    addTyped();
                  }
                }}
                data-testid="share-address"
              />
              <Button size="xs" variant="default" onClick={addTyped} disabled={sending}>
                {t('addButton')}
              </Button>
            </div>
            {typed.length === 0 ? (
              <div className="vtr-share-dim">{t('externalHelp')}</div>
            ) : (
              <div style={{ display: 'flex', flexWrap: 'wrap', gap: 6 }}>
                {typed.map((email) => (
                  <span key={email} className="vtr-share-pill" data-testid="share-pill">
                    {email}
                    <button
                      type="button"
                      aria-label={`${email} ×`}
                      disabled={sending}
                      onClick={() => {
                        changed();
                        setTyped((l) => l.filter((x) => x !== email));
                      }}
                    >
                      <X size={11} />
                    </button>
                  </span>
                ))}
              </div>
            )}
          </div>
        </div>
        <div className="vtr-share-sections">
          <div style={{ display: 'flex', alignItems: 'center', gap: 8 }}>
            <MicroLabel>{t('sectionsLabel')}</MicroLabel>
            <span style={{ fontFamily: 'var(--mantine-font-family-monospace)', color: 'var(--mantine-color-dimmed)', fontSize: 12 }}>
              {twoDigits(sections.length)} / {data.sections.length}
            </span>
          </div>
          <div className="vtr-share-dim">{t('sectionsSubcopy')}</div>
          <div style={{ display: 'flex', gap: 6 }}>
            <Button size="compact-xs" variant="default" disabled={sending} onClick={() => (changed(), setSections(data.sections.map((s) => s.key)))}>
              {t('selectAll')}
            </Button>
            <Button size="compact-xs" variant="default" disabled={sending} onClick={() => (changed(), setSections([]))}>
              {t('none')}
            </Button>
          </div>
          <div className="vtr-share-grid">
            {data.sections.map((s) => (
              <Checkbox.Card
                key={s.key}
                className="vtr-share-card vtr-share-section"
                checked={sections.includes(s.key)}
                disabled={sending}
                onClick={() => (changed(), setSections((l) => toggled(l, s.key)))}
                data-testid="share-section"
                data-key={s.key}
              >
                <div style={{ display: 'flex', gap: 8, alignItems: 'flex-start' }}>
                  <Checkbox.Indicator size="xs" disabled={sending} style={{ marginTop: 1 }} />
                  <div style={{ minWidth: 0, flex: 1, display: 'flex', flexDirection: 'column', gap: 6 }}>
                    <div style={{ display: 'flex', gap: 6, alignItems: 'center', flexWrap: 'wrap' }}>
                      <SectionHeading component="span">{s.label}</SectionHeading>
                      {s.itemCount !== null && <span style={{ fontFamily: 'var(--mantine-font-family-monospace)', color: 'var(--mantine-color-dimmed)', fontSize: 12 }}>{twoDigits(s.itemCount)}</span>}
                      {s.internalOnly && (
                        <Tooltip label={t('internalTooltip')} multiline maw={240} withArrow>
                          <Badge size="xs" color="yellow" variant="light" aria-label={`${t('internalBadge')}: ${t('internalTooltip')}`}>
                            {t('internalBadge')}
                          </Badge>
                        </Tooltip>
                      )}
                      {s.key.startsWith('custom-') && (
                        <Badge size="xs" color="gray" variant="outline">
                          {t('customBadge')}
                        </Badge>
                      )}
                    </div>
                    <div className="vtr-share-dim vtr-ellipsis">{s.preview}</div>
                  </div>
                </div>
              </Checkbox.Card>
            ))}
          </div>
          <MicroLabel>{t('messageLabel')}</MicroLabel>
          <Textarea
            autosize
            minRows={3}
            maxLength={NOTE_MAX}
            placeholder={t('messagePlaceholder')}
            aria-label={t('messageLabel')}
            value={note}
            disabled={sending}
            onChange={(e) => {
              changed();
              setNote(e.currentTarget.value.slice(0, NOTE_MAX));
            }}
          />
        </div>
      </div>
    );
  }

  const meeting = data?.meeting;
  return (
    <Modal
      opened={opened}
      onClose={onClose}
      size="2xl"
      radius="lg"
      padding={0}
      withCloseButton={false}
      classNames={{ content: 'vtr-share-modal', body: 'vtr-share-modal-body' }}
      aria-label={t('modalTitle')}
      title={null}
      data-testid="share-dialog"
    >
      <div className="vtr-share-header">
        <div style={{ minWidth: 0, flex: 1 }}>
          <div style={{ display: 'flex', alignItems: 'center', gap: 10 }}>
            <h2 style={{ margin: 0, fontWeight: 800, fontSize: 'var(--mantine-font-size-xl)', letterSpacing: '-0.01em' }}>{t('modalTitle')}</h2>
            <span className="vtr-share-via">{t('viaEmailPill')}</span>
          </div>
          {meeting && (
            <div className="vtr-share-dim" style={{ marginTop: 4 }}>
              <span style={{ fontWeight: 600, color: 'var(--mantine-color-text)' }}>{meeting.title}</span>
              {meeting.endedAtLabel && ` · ${t('endedAtTemplate', { value: meeting.endedAtLabel })}`}
              {` — ${t('sublineSuffix')}`}
            </div>
          )}
        </div>
        <CloseButton aria-label={t('cancel')} onClick={onClose} />
      </div>
      {body}
      {internalWarning && (
        <div className="vtr-share-warning" data-testid="share-warning">
          {t('internalWarning')}
        </div>
      )}
      <div className="vtr-share-footer">
        <span style={{ flex: 1, minWidth: 0, color: statusError ? 'var(--mantine-color-red-text)' : 'var(--mantine-color-dimmed)', fontSize: 'var(--mantine-font-size-sm)' }} data-testid="share-status">
          {statusError ?? status}
        </span>
        <Button variant="default" onClick={onClose} disabled={sending}>
          {t('cancel')}
        </Button>
        <Button onClick={submit} disabled={!sendable} loading={sending} data-testid="share-send">
          {sent !== null ? t('sent') : t('send')}
        </Button>
      </div>
    </Modal>
  );
}

export default ShareSummaryDialog;
