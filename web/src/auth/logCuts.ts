// Sign-in log lines never carry a whole token or id: these cut them.

/** User ids and device tokens: the first 8 characters and "…"; "null" when absent. */
export function cutId(value: string | null | undefined): string {
  return value ? `${value.slice(0, 8)}…` : 'null';
}

/** Access tokens: the first 20 characters and "…". */
export function cutAccessToken(value: string): string {
  return `${value.slice(0, 20)}…`;
}
