import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { TranscriptChunk } from '../../live/types';
import { renderWithKit } from '../../testing/kit';
import { LiveTranscriptView, type LiveTranscriptViewProps } from './LiveTranscriptView';

// jsdom lays nothing out: lines are 40 px tall, one under the other, in a 400 px high scroller.
const LINE_PX = 40;
const VIEW_PX = 400;
const scrollTops = new WeakMap<Element, number>();

function isScroller(el: Element) {
  return el.getAttribute('data-testid') === 'transcript-scroll';
}
function scroller(el: Element) {
  return el.closest('[data-testid="transcript-scroll"]');
}

beforeEach(() => {
  vi.spyOn(HTMLElement.prototype, 'scrollHeight', 'get').mockImplementation(function (this: HTMLElement) {
    return this.querySelectorAll('[data-testid="transcript-line"]').length * LINE_PX;
  });
  vi.spyOn(HTMLElement.prototype, 'clientHeight', 'get').mockImplementation(() => VIEW_PX);
  vi.spyOn(Element.prototype, 'scrollTop', 'get').mockImplementation(function (this: Element) {
    return scrollTops.get(this) ?? 0;
  });
  vi.spyOn(Element.prototype, 'scrollTop', 'set').mockImplementation(function (this: Element, v: number) {
    const max = Math.max(0, (this as HTMLElement).scrollHeight - VIEW_PX);
    scrollTops.set(this, Math.min(Math.max(0, v), max));
  });
  vi.spyOn(Element.prototype, 'getBoundingClientRect').mockImplementation(function (this: Element) {
    let top = 0;
    if (!isScroller(this)) {
      const c = scroller(this);
      const seq = Number(this.getAttribute('data-seq'));
      if (c && Number.isFinite(seq)) top = (seq - 1) * LINE_PX - (scrollTops.get(c) ?? 0);
    }
    const height = isScroller(this) ? VIEW_PX : LINE_PX;
    return { top, bottom: top + height, left: 0, right: 100, width: 100, height, x: 0, y: top, toJSON: () => ({}) } as DOMRect;
  });
});
afterEach(() => vi.restoreAllMocks());

const chunks: TranscriptChunk[] = Array.from({ length: 60 }, (_, i) => ({
  chunkSeq: i + 1,
  speakerId: 'spk_sam',
  speakerName: 'Sam Lee',
  isRep: null,
  startMs: i * 1500,
  endMs: null,
  text: `line ${i + 1}`,
}));

function view(props: Partial<LiveTranscriptViewProps>) {
  const all: LiveTranscriptViewProps = {
    chunks,
    autoHints: [],
    pendingAutoAnchorSeqs: new Set(),
    repSpeakerId: null,
    transcriptLoading: false,
    isLive: true,
    selectedTipId: null,
    onTipFocus: () => undefined,
    onAskAbout: () => undefined,
    initialAnchorSeq: null,
    onAnchorChange: () => undefined,
    jumpTarget: null,
    dockHeight: 120,
    dockInset: 160,
    dockBottom: 16,
    ...props,
  };
  return <LiveTranscriptView {...all} />;
}

const scrollTopOf = (container: HTMLElement) => scrollTops.get(container.querySelector('[data-testid="transcript-scroll"]')!) ?? 0;

describe('LiveTranscriptView reading position', () => {
  it.each([10, 20, 30])('comes back with line %i at the top of the view, also when the dock grows', (seq) => {
    const { container, rerender } = renderWithKit(view({ initialAnchorSeq: seq }));
    expect(scrollTopOf(container)).toBe((seq - 1) * LINE_PX);
    rerender(view({ initialAnchorSeq: seq, dockHeight: 180 }));
    expect(scrollTopOf(container)).toBe((seq - 1) * LINE_PX);
  });

  it('without a line to restore, a live transcript opens at its end', () => {
    const { container } = renderWithKit(view({ initialAnchorSeq: null }));
    expect(scrollTopOf(container)).toBe(chunks.length * LINE_PX - VIEW_PX);
  });
});
