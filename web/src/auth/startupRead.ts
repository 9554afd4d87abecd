// The session record's first read, begun as the page starts.
import { sessionStore } from './sessionStore';
import type { SessionRecord } from './types';

// The record's first read, begun with the page so that it runs while the first render and the
// start-up update check do; the start-up decision takes it, once.
let startupRead: Promise<SessionRecord> | null = null;

/**
 * Starts this page's first read of the session record (once; the auth provider takes it) and
 * answers it.
 */
export function beginSessionRead(): Promise<SessionRecord> {
  if (!startupRead) {
    startupRead = sessionStore.read();
    startupRead.catch(() => undefined); // the provider sees the failure
  }
  return startupRead;
}

/** The first read for the start-up decision (a new one when none was begun). */
export function takeSessionRead(): Promise<SessionRecord> {
  const read = startupRead ?? sessionStore.read();
  startupRead = null;
  return read;
}
