import { afterEach, describe, expect, it, vi } from 'vitest';
import { fireEvent, screen, waitFor, within } from '@testing-library/react';
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { renderWithKit } from '../../testing/kit';
import type { CallSummary } from '../review/types';
import { ShareSummaryDialog } from './share/ShareSummaryDialog';
import { SummaryView } from './SummaryView';

vi.mock('@mantine/notifications', () => ({ notifications: { show: vi.fn() } }));

afterEach(() => vi.unstubAllGlobals());

const empty = (status: string | null): CallSummary => ({ recap: null, intelligence: null, status });

describe('SummaryView', () => {
  it.each([
    ['pending', 'Writing the summary'],
    ['failed', 'No summary for this call'],
    [null, 'No summary for this call'],
  ])('without content and status %s shows "%s"', (status, title) => {
    renderWithKit(<SummaryView data={empty(status)} />);
    expect(screen.getByText(title)).toBeInTheDocument();
  });

  it('shows 6 of 7 rows with "Show all 7", all of them after a click', () => {
    const risks = Array.from({ length: 7 }, (_, i) => `risk ${i + 1}`);
    renderWithKit(<SummaryView data={{ recap: null, intelligence: { sections: [], objections: [], buyingSignals: [], unansweredQuestions: [], risks }, status: 'completed' }} />);
    const section = screen.getByRole('region', { name: 'Risks' });
    expect(within(section).getByTestId('section-count')).toHaveTextContent('07');
    expect(within(section).queryByText('risk 7')).toBeNull();
    fireEvent.click(within(section).getByRole('button', { name: 'Show all 7' }));
    expect(within(section).getByText('risk 7')).toBeInTheDocument();
    expect(within(section).getByRole('button', { name: 'Show less' })).toBeInTheDocument();
  });

  it('copies the summary as plain text', async () => {
    const writeText = vi.fn(async () => undefined);
    Object.defineProperty(navigator, 'clipboard', { value: { writeText }, configurable: true });
    renderWithKit(<SummaryView data={{ recap: { overview: ' Short call. ', keyTakeaways: [], actionItems: [], nextSteps: ['Call back'] }, intelligence: null, status: 'completed' }} />);
    fireEvent.click(screen.getByTestId('copy-summary'));
    await waitFor(() => expect(writeText).toHaveBeenCalledWith('Call summary\nShort call.\n\nNext steps\n- Call back'));
    expect(await screen.findByText('Copied')).toBeInTheDocument();
  });
});

describe('ShareSummaryDialog', () => {
  const options = {
    meeting: { title: 'Renewal', endedAtLabel: 'yesterday' },
    teammates: [{ userId: 'u1', email: 'sam@acme.io', name: 'Sam', roleTitle: 'SE', wasOnCall: true, receivedAt: null }],
    externalAttendees: [{ email: 'priya@globex.io', name: 'Priya', roleTitle: null, wasOnCall: false, receivedAt: 'soon' }],
    sections: [
      { key: 'overview', label: 'Overview', itemCount: null, internalOnly: false, preview: 'p' },
      { key: 'risks', label: 'Risks', itemCount: 7, internalOnly: true, preview: 'r' },
    ],
  };
  const json = (status: number, body: unknown) => new Response(typeof body === 'string' ? body : JSON.stringify(body), { status });

  function open(fetchMock: ReturnType<typeof vi.fn>, onUnauthorized = vi.fn(async () => 'fresh')) {
    vi.stubGlobal('fetch', fetchMock);
    const client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
    renderWithKit(
      <QueryClientProvider client={client}>
        <ShareSummaryDialog opened onClose={() => {}} locale="en" config={{ calendarEventId: 'm/1', organizationId: 'org', accessToken: 'old', baseUrl: 'https://api', onUnauthorized }} />
      </QueryClientProvider>,
    );
    return onUnauthorized;
  }

  it('loads after a 401 with a new token, sends to the chosen recipients and lists the failed address', async () => {
    const fetchMock = vi
      .fn()
      .mockResolvedValueOnce(json(401, {}))
      .mockResolvedValueOnce(json(200, options))
      .mockResolvedValueOnce(json(200, { sent: 1, failed: ['bad@globex.io'] }));
    const refresh = open(fetchMock);
    await screen.findByText('Renewal');
    expect(refresh).toHaveBeenCalledTimes(1);
    expect(fetchMock.mock.calls[0][0]).toBe('https://api/live-session/m%2F1/summary/share-options?organizationId=org');
    expect(fetchMock.mock.calls[1][1].headers).toEqual({ Authorization: 'Bearer fresh' });
    const sections = screen.getAllByTestId('share-section');
    expect(sections.map((s) => s.hasAttribute('data-checked'))).toEqual([true, false]);
    expect(screen.getByTestId('share-status')).toHaveTextContent('No recipients yet');

    fireEvent.click(screen.getByText('Sam'));
    fireEvent.change(screen.getByTestId('share-address').querySelector('input') ?? screen.getByTestId('share-address'), { target: { value: 'BAD@globex.io; x@y' } });
    fireEvent.click(screen.getByRole('button', { name: 'Add' }));
    expect(screen.getByTestId('share-pill')).toHaveTextContent('bad@globex.io');
    fireEvent.click(sections[1]);
    expect(screen.getByTestId('share-warning')).toBeInTheDocument();
    expect(screen.getByTestId('share-status')).toHaveTextContent('2 recipients · 2 of 2 sections');

    fireEvent.click(screen.getByTestId('share-send'));
    await waitFor(() => expect(screen.getByTestId('share-status')).toHaveTextContent("Some recipients couldn't be reached: bad@globex.io"));
    const [url, init] = fetchMock.mock.calls[2];
    expect(url).toBe('https://api/live-session/m%2F1/summary/share');
    expect(JSON.parse(init.body)).toEqual({ organizationId: 'org', sectionKeys: ['overview', 'risks'], teammateUserIds: ['u1'], externalEmails: ['bad@globex.io'] });
    expect(screen.getByTestId('share-send')).not.toBeDisabled();
  });

  it.each([
    [404, 'You no longer have access to this call.'],
    [500, 'Something went wrong loading share options.'],
  ])('a load answered %s shows its error', async (status, text) => {
    open(vi.fn().mockResolvedValue(json(status, {})));
    expect(await screen.findByText(text)).toBeInTheDocument();
  });

  it('an answer that is not JSON is a send error, and the choices stay', async () => {
    const fetchMock = vi.fn().mockResolvedValueOnce(json(200, options)).mockResolvedValueOnce(json(200, '<html>oops'));
    open(fetchMock);
    fireEvent.click(await screen.findByText('Sam'));
    fireEvent.click(screen.getByTestId('share-send'));
    await waitFor(() => expect(screen.getByTestId('share-status')).toHaveTextContent('Something went wrong sending the summary. Please try again.'));
    expect(screen.getByText('Sam').closest('[data-testid="share-recipient"]')).toHaveAttribute('data-checked');
  });
});
