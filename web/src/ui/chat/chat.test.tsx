import { act, fireEvent, screen } from '@testing-library/react';
import { useState } from 'react';
import { renderWithKit } from '../../testing/kit';
import { ChatComposer } from './ChatComposer';
import { ChatThread } from './ChatThread';
import { CoachMessage } from './CoachMessage';
import { formatMessageTime, formatSpeakerSeparators, stripConversationStatus } from './messageText';

// The page's text without the kit's injected style sheets.
function visibleText() {
  const clone = document.body.cloneNode(true) as HTMLElement;
  clone.querySelectorAll('style').forEach((s) => s.remove());
  return clone.textContent ?? '';
}

const composerStrings = {
  placeholder: 'Ask',
  ariaLabel: 'Ask Zuvo',
  thread: 'Thread',
  hideThread: 'Hide thread',
  submitAria: 'Send message',
};

describe('answer text', () => {
  it.each([
    ['Done. {"conversationEnded": true}', 'Done.'],
    ['Done.\n\n{"conversationEnded":false,"x":1}  \n', 'Done.'],
    ['Done. {"other": true}', 'Done. {"other": true}'],
    ['Done. {"conversationEnded": "yes"}', 'Done. {"conversationEnded": "yes"}'],
    ['Done. {not json', 'Done. {not json'],
    ['Nested {"a": {"conversationEnded": true}}', 'Nested {"a": {"conversationEnded": true}}'],
    ['No object  ', 'No object'],
  ])('stripConversationStatus %j', (input, expected) => {
    expect(stripConversationStatus(input)).toBe(expected);
  });

  it.each([
    ['Rep: first remark --- second remark', 'Rep: first remark\n\n---\n\nsecond remark'],
    ['first remark --- second remark', 'first remark --- second remark'],
    ['Rep:no blank --- x', 'Rep:no blank --- x'],
    [`${'n'.repeat(61)}: a --- b`, `${'n'.repeat(61)}: a --- b`],
  ])('formatSpeakerSeparators %j', (input, expected) => {
    expect(formatSpeakerSeparators(input)).toBe(expected);
  });

  it('formats the time label and gives none for an invalid date', () => {
    expect(formatMessageTime(new Date(2025, 2, 5, 15, 7), 'en-US')).toBe('Mar 5 25 - 3:07 PM');
    expect(formatMessageTime(new Date(NaN), 'en-US')).toBeNull();
    expect(formatMessageTime(null)).toBeNull();
  });
});

describe('ChatComposer', () => {
  function setup(initial = '', disabled = false) {
    const onSubmit = vi.fn();
    const changes: string[] = [];
    function Harness() {
      const [value, setValue] = useState(initial);
      return (
        <ChatComposer
          value={value}
          onChange={(v) => {
            changes.push(v);
            setValue(v);
          }}
          onSubmit={onSubmit}
          disabled={disabled}
          strings={composerStrings}
        />
      );
    }
    renderWithKit(<Harness />);
    return { onSubmit, changes, box: screen.getByLabelText('Ask Zuvo') as HTMLTextAreaElement };
  }

  it('cuts pasted text at 2,000 characters', () => {
    const { box, changes } = setup();
    fireEvent.change(box, { target: { value: 'y'.repeat(2500) } });
    expect(changes.at(-1)).toHaveLength(2000);
    expect(box.value).toHaveLength(2000);
  });

  it('Enter submits a non-blank text and never inserts a line break; Shift+Enter does', () => {
    const blank = setup('   ');
    expect(fireEvent.keyDown(blank.box, { key: 'Enter' })).toBe(false);
    expect(blank.onSubmit).not.toHaveBeenCalled();
    expect(fireEvent.keyDown(blank.box, { key: 'Enter', shiftKey: true })).toBe(true);
    expect(screen.getByRole('button', { name: 'Send message' })).toBeDisabled();
  });

  it('submits on Enter and on the button, but not while disabled', () => {
    const ready = setup('hello');
    fireEvent.keyDown(ready.box, { key: 'Enter' });
    fireEvent.click(screen.getByRole('button', { name: 'Send message' }));
    expect(ready.onSubmit).toHaveBeenCalledTimes(2);
  });

  it('does nothing on Enter while disabled', () => {
    const off = setup('hello', true);
    expect(fireEvent.keyDown(off.box, { key: 'Enter' })).toBe(false);
    expect(off.onSubmit).not.toHaveBeenCalled();
  });
});

describe('ChatThread sticks to the bottom', () => {
  const observers: (() => void)[] = [];
  const realObserver = window.ResizeObserver;
  beforeEach(() => {
    observers.length = 0;
    window.ResizeObserver = class {
      constructor(private cb: () => void) {}
      observe() {
        observers.push(this.cb);
      }
      unobserve() {}
      disconnect() {}
    } as unknown as typeof ResizeObserver;
  });
  afterEach(() => {
    window.ResizeObserver = realObserver;
  });

  function renderThread() {
    renderWithKit(
      <div style={{ height: 400 }}>
        <ChatThread
          turns={['a', 'b']}
          renderTurn={(t) => <p>{t}</p>}
          isHistoryLoading={false}
          composerValue=""
          onComposerChange={() => {}}
          onSubmit={() => {}}
          strings={{ emptyLine: 'Nothing yet', composer: composerStrings }}
        />
      </div>,
    );
    const viewport = screen.getByTestId('chat-viewport');
    Object.defineProperty(viewport, 'clientHeight', { configurable: true, value: 400 });
    Object.defineProperty(viewport, 'scrollHeight', { configurable: true, value: 1000 });
    return viewport;
  }

  it.each([
    [49, false],
    [48, true],
  ])('scrolled %i px above the end: follows new content = %s', (distance, follows) => {
    const viewport = renderThread();
    viewport.scrollTop = 1000 - 400 - distance;
    fireEvent.scroll(viewport);
    Object.defineProperty(viewport, 'scrollHeight', { configurable: true, value: 1200 });
    act(() => observers.forEach((cb) => cb()));
    expect(viewport.scrollTop).toBe(follows ? 1200 : 1000 - 400 - distance);
  });

  it('shows the empty line without turns and skeletons while loading', () => {
    const { rerender } = renderWithKit(
      <ChatThread
        turns={[]}
        renderTurn={() => null}
        isHistoryLoading
        composerValue=""
        onComposerChange={() => {}}
        onSubmit={() => {}}
        strings={{ emptyLine: 'Nothing yet', composer: composerStrings }}
      />,
    );
    expect(screen.queryByText('Nothing yet')).toBeNull();
    rerender(
      <ChatThread
        turns={[]}
        renderTurn={() => null}
        isHistoryLoading={false}
        composerValue=""
        onComposerChange={() => {}}
        onSubmit={() => {}}
        strings={{ emptyLine: 'Nothing yet', composer: composerStrings }}
      />,
    );
    expect(screen.getByText('Nothing yet')).toBeInTheDocument();
  });
});

describe('CoachMessage', () => {
  it('an empty streaming answer shows "Generating…" and no footer', () => {
    renderWithKit(<CoachMessage role="assistant" content="" isStreaming createdAt={Date.now()} />);
    expect(screen.getByText('Generating…')).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: 'Copy' })).toBeNull();
    expect(screen.getByRole('img', { name: 'Zuvo' })).toHaveAttribute('src', '/assets/zuvo.png');
  });

  it('an empty streaming question shows the dots loader without time or copy', () => {
    const { container } = renderWithKit(<CoachMessage role="user" content="" isStreaming createdAt={Date.now()} />);
    expect(container.querySelector('.mantine-Loader-root')).not.toBeNull();
    expect(screen.queryByRole('button', { name: 'Copy' })).toBeNull();
    expect(visibleText()).not.toMatch(/\d:\d\d/);
  });

  it('without createdAt or text there is no footer; with 0 no time', () => {
    renderWithKit(<CoachMessage role="assistant" content="" createdAt={0} />);
    expect(screen.queryByRole('button', { name: 'Copy' })).toBeNull();
    expect(visibleText()).toBe('Zuvo');
  });

  it('copies the prepared answer and confirms for 2 seconds', async () => {
    vi.useFakeTimers();
    const writeText = vi.fn().mockResolvedValue(undefined);
    Object.defineProperty(navigator, 'clipboard', { configurable: true, value: { writeText } });
    try {
      renderWithKit(<CoachMessage role="assistant" content={'Try this. {"conversationEnded": true}'} />);
      fireEvent.click(screen.getByRole('button', { name: 'Copy' }));
      await act(async () => {});
      expect(writeText).toHaveBeenCalledWith('Try this.');
      expect(screen.getByRole('button', { name: 'Copied' })).toBeInTheDocument();
      await act(async () => {
        vi.advanceTimersByTime(1999);
      });
      expect(screen.getByRole('button', { name: 'Copied' })).toBeInTheDocument();
      await act(async () => {
        vi.advanceTimersByTime(2);
      });
      expect(screen.getByRole('button', { name: 'Copy' })).toBeInTheDocument();
    } finally {
      vi.useRealTimers();
    }
  });

  it('the speaker separator becomes a rule between two paragraphs', () => {
    const { container } = renderWithKit(<CoachMessage role="assistant" content="Buyer: we need SSO --- Rep: we have it" />);
    expect(container.querySelector('.mantine-Divider-root')).not.toBeNull();
    expect(container.textContent).not.toContain('---');
  });
});
