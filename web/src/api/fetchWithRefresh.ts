// Requests that bypass apiFetch but still renew the token once on a 401.

/** Answers a fresh access token, or nothing when none can be had. */
export type OnUnauthorized = () => Promise<string | null | undefined>;

/**
 * Sends the request that `send` builds for a token; on a 401, when `onUnauthorized` yields a
 * new token, sends it once more with that token and answers the second response.
 */
export async function fetchWithRefresh(
  send: (token: string) => Promise<Response>,
  token: string,
  onUnauthorized?: OnUnauthorized,
): Promise<Response> {
  const first = await send(token);
  if (first.status !== 401 || !onUnauthorized) return first;
  const fresh = await onUnauthorized();
  if (!fresh) return first;
  return send(fresh);
}
