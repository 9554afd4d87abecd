// Stream health notices on the page's window, and the stream error values.
import { SSE_UNAUTHORIZED, type StreamError } from './types';

export const SSE_OPEN_EVENT = 'vantiro:sse-open';
export const SSE_ERROR_EVENT = 'vantiro:sse-error';

export interface SseNoticeDetail {
  url: string;
  error: StreamError | null;
}

export function emitSseOpen(url: string): void {
  if (typeof window === 'undefined') return;
  window.dispatchEvent(new CustomEvent<SseNoticeDetail>(SSE_OPEN_EVENT, { detail: { url, error: null } }));
}

export function emitSseError(detail: { url: string; error: StreamError }): void {
  if (typeof window === 'undefined') return;
  window.dispatchEvent(new CustomEvent<SseNoticeDetail>(SSE_ERROR_EVENT, { detail: { url: detail.url, error: detail.error } }));
}

export function unauthorizedError(): StreamError {
  const error: StreamError = new Error(SSE_UNAUTHORIZED);
  error.code = SSE_UNAUTHORIZED;
  return error;
}

/** The stream error for a relay or transport failure text. */
export function streamErrorFromText(text: string): StreamError {
  return text === SSE_UNAUTHORIZED ? unauthorizedError() : new Error(text);
}

export function failureText(failure: unknown): string {
  if (typeof failure === 'string') return failure;
  if (failure instanceof Error) return failure.message;
  return String(failure);
}

export function isUnauthorized(error: StreamError): boolean {
  return error.code === SSE_UNAUTHORIZED;
}
