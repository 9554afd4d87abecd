// A stream connection read with the page's own fetch (the hooks' default transport).
import { emitSseError, emitSseOpen, failureText, unauthorizedError } from './notices';
import type { SseMessage, StreamError, TransportOptions } from './types';

/** Event-stream lines to messages: a line without ":" is a field with an empty value; one leading blank is cut. */
export class EventStreamParser {
  private buffer = '';
  private eventType = 'message';
  private eventId: string | null = null;
  private dataLines: string[] = [];

  constructor(private readonly onMessage: (message: SseMessage) => void) {}

  push(text: string): void {
    this.buffer += text;
    let newline: number;
    while ((newline = this.buffer.indexOf('\n')) >= 0) {
      let line = this.buffer.slice(0, newline);
      this.buffer = this.buffer.slice(newline + 1);
      if (line.endsWith('\r')) line = line.slice(0, -1);
      this.line(line);
    }
  }

  private line(line: string): void {
    if (line === '') return this.dispatch();
    if (line.startsWith(':')) return;
    const colon = line.indexOf(':');
    const field = colon < 0 ? line : line.slice(0, colon);
    let value = colon < 0 ? '' : line.slice(colon + 1);
    if (value.startsWith(' ')) value = value.slice(1);
    if (field === 'data') this.dataLines.push(value);
    else if (field === 'event') this.eventType = value;
    else if (field === 'id') this.eventId = value;
  }

  private dispatch(): void {
    if (this.dataLines.length > 0) {
      this.onMessage({ id: this.eventId, event: this.eventType, data: this.dataLines.join('\n') });
    }
    this.eventType = 'message';
    this.eventId = null;
    this.dataLines = [];
  }
}

export async function fetchEventStream(options: TransportOptions): Promise<void> {
  const { url, signal } = options;
  try {
    const headers: Record<string, string> = {
      Authorization: `Bearer ${options.accessToken}`,
      Accept: 'text/event-stream',
      'Accept-Encoding': 'identity',
    };
    if (options.lastEventId !== undefined) headers['Last-Event-ID'] = options.lastEventId;
    const response = await fetch(url, { method: 'GET', signal, cache: 'no-store', headers });
    if (response.status === 401) throw unauthorizedError();
    if (!response.ok || !response.body) throw new Error(`SSE request failed: ${response.status}`);
    emitSseOpen(url);
    options.onOpen();

    const parser = new EventStreamParser((message) => {
      if (!signal.aborted) options.onMessage(message);
    });
    const reader = response.body.pipeThrough(new TextDecoderStream()).getReader();
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      parser.push(value);
    }
  } catch (failure) {
    if (signal.aborted) return;
    const error: StreamError = failure instanceof Error ? failure : new Error(failureText(failure));
    emitSseError({ url, error });
    options.onError(error);
  }
}
