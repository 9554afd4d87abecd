// Automation builds only: lets an end-to-end test mount the live hooks of a meeting without a
// screen and read what they hold. Installed when the page is driven by WebDriver.
import { useEffect } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { authStore } from '../auth';
import { SSE_ERROR_EVENT, SSE_OPEN_EVENT, type SseNoticeDetail } from './notices';
import type { LiveCoaching } from './useCoachingState';
import { useLiveCoaching } from './useLiveCoaching';
import { useLiveTranscript } from './useLiveTranscript';
import type { TranscriptStream } from './useTranscriptStream';

interface ProbeOptions {
  calendarEventId: string;
  /** The organisation; the signed-in one when absent. */
  orgId?: string;
}

interface ProbeReport {
  coaching: LiveCoaching | null;
  transcript: TranscriptStream | null;
  statuses: string[];
  reconnects: number;
  sessionEnded: number;
}

function Probe({ options, report }: { options: ProbeOptions; report: ProbeReport }) {
  const accessToken = authStore((s) => s.accessToken);
  const signedInOrg = authStore((s) => s.orgId);
  const orgId = options.orgId ?? signedInOrg;
  const coaching = useLiveCoaching({
    calendarEventId: options.calendarEventId,
    accessToken,
    orgId,
    onReconnect: () => void (report.reconnects += 1),
    onSessionEnded: () => void (report.sessionEnded += 1),
  });
  const transcript = useLiveTranscript({ calendarEventId: options.calendarEventId, accessToken, orgId });
  useEffect(() => {
    report.coaching = coaching;
  }, [report, coaching]);
  useEffect(() => {
    report.transcript = transcript;
    if (report.statuses.at(-1) !== transcript.status) report.statuses.push(transcript.status);
  }, [report, transcript]);
  return null;
}

interface Mounted {
  root: Root;
  report: ProbeReport;
}

export function installLiveProbe(): void {
  if (typeof window === 'undefined' || !navigator.webdriver) return;
  const mounted = new Map<number, Mounted>();
  const notices: { type: string; url: string; error: string | null }[] = [];
  const note = (e: Event) => {
    const d = (e as CustomEvent<SseNoticeDetail>).detail;
    notices.push({ type: e.type, url: d.url.split('?')[0], error: d.error?.message ?? null });
  };
  window.addEventListener(SSE_OPEN_EVENT, note);
  window.addEventListener(SSE_ERROR_EVENT, note);
  let next = 0;

  Object.defineProperty(window, '__vantiroLiveProbe', {
    configurable: false,
    value: Object.freeze({
      start(options: ProbeOptions): number {
        const id = ++next;
        const report: ProbeReport = { coaching: null, transcript: null, statuses: [], reconnects: 0, sessionEnded: 0 };
        const root = createRoot(document.createElement('div'));
        root.render(<Probe options={options} report={report} />);
        mounted.set(id, { root, report });
        return id;
      },
      /** What the hooks hold now, as plain JSON. */
      read(id: number) {
        const m = mounted.get(id);
        if (!m) return null;
        const { coaching, transcript, ...rest } = m.report;
        return {
          ...rest,
          turns: coaching?.turns ?? [],
          pendingAnchorSeqs: [...(coaching?.pendingAnchorSeqs ?? [])],
          streamingHint: coaching?.streamingHint ?? null,
          buyers: coaching?.buyers ?? [],
          chunks: transcript?.chunks ?? [],
          status: transcript?.status ?? null,
          notices: [...notices],
        };
      },
      stop(id: number): void {
        mounted.get(id)?.root.unmount();
        mounted.delete(id);
      },
    }),
  });
}
