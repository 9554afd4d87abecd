// Request paths built from outside values (deep links, service data) without letting them
// change which resource is addressed.

export type QueryValue = string | number | boolean | null | undefined;

/** A value that cannot stand as one path segment (empty, `.` or `..`, which URLs resolve). */
export class InvalidPathSegmentError extends Error {
  constructor(readonly value: string) {
    super(`Not a valid id in a request path: ${JSON.stringify(value)}`);
    this.name = 'InvalidPathSegmentError';
  }
}

/** One value as one path segment; throws for values that a URL would resolve away. */
export function pathSegment(value: string | number): string {
  const text = String(value);
  if (text === '' || text === '.' || text === '..') throw new InvalidPathSegmentError(text);
  return encodeURIComponent(text);
}

/**
 * A request path in which every interpolated value is one encoded segment:
 * apiPath`/live-session/${id}/coaching/history` keeps `id` inside its segment whatever it holds.
 */
export function apiPath(strings: TemplateStringsArray, ...values: (string | number)[]): string {
  let path = strings[0];
  values.forEach((value, i) => {
    path += pathSegment(value) + strings[i + 1];
  });
  return path;
}

/** `path` with the given query values, each encoded; null and undefined values are left out. */
export function withQuery(path: string, params: Record<string, QueryValue>): string {
  const query = new URLSearchParams();
  for (const [name, value] of Object.entries(params)) {
    if (value !== null && value !== undefined) query.append(name, String(value));
  }
  const text = query.toString();
  if (!text) return path;
  return `${path}${path.includes('?') ? '&' : '?'}${text}`;
}
