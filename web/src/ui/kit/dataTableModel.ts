// Paging, selection and grouping arithmetic of DataTable (pure, so the table stays thin).

export const PAGE_SIZES = [10, 20, 50] as const;
export const DEFAULT_PAGE_SIZE = 20;

export interface PageWindow {
  /** The page shown, 1-based, clamped to the last page. */
  page: number;
  pages: number;
  /** Index of the first row on the page and one past the last. */
  from: number;
  to: number;
}

export function pageWindow(total: number, size: number, requestedPage: number): PageWindow {
  const pages = Math.max(1, Math.ceil(total / size));
  const page = Math.max(1, Math.min(requestedPage, pages));
  return { page, pages, from: (page - 1) * size, to: Math.min(page * size, total) };
}

export interface RangeLabels {
  showingRange: (start: number, end: number, total: number) => string;
  noResults: string;
}

export function rangeText(total: number, window: PageWindow, labels: RangeLabels): string {
  if (total === 0) return labels.noResults;
  return labels.showingRange(window.from + 1, window.to, total);
}

export interface HeaderSelection {
  checked: boolean;
  indeterminate: boolean;
}

/** The header checkbox's state over the page's selectable rows. */
export function headerSelection(pageSelectableIds: string[], selectedIds: readonly string[]): HeaderSelection {
  const selected = new Set(selectedIds);
  const count = pageSelectableIds.filter((id) => selected.has(id)).length;
  const all = pageSelectableIds.length > 0 && count === pageSelectableIds.length;
  return { checked: all, indeterminate: count > 0 && !all };
}

/** Header checkbox click: deselect the page's selectable rows when all are selected, else add them. */
export function toggleAllOnPage(pageSelectableIds: string[], selectedIds: readonly string[]): string[] {
  if (headerSelection(pageSelectableIds, selectedIds).checked) {
    const remove = new Set(pageSelectableIds);
    return selectedIds.filter((id) => !remove.has(id));
  }
  const next = [...selectedIds];
  const present = new Set(selectedIds);
  for (const id of pageSelectableIds) if (!present.has(id)) next.push(id);
  return next;
}

export function toggleRow(id: string, selectedIds: readonly string[]): string[] {
  return selectedIds.includes(id) ? selectedIds.filter((x) => x !== id) : [...selectedIds, id];
}

/** A group row carries the page index of the row it stands before. */
export type BodyEntry<T> = { kind: 'group'; label: string; index: number } | { kind: 'row'; row: T; index: number };

/**
 * The page's rows with group rows before each change of label, drawn only when the page
 * holds more than one distinct label. Rows without a label never start a group.
 */
export function withGroupRows<T>(rows: T[], groupBy?: (row: T) => string | null): BodyEntry<T>[] {
  const entries: BodyEntry<T>[] = [];
  const labels = groupBy ? rows.map(groupBy) : [];
  const grouped = groupBy !== undefined && new Set(labels.filter((l) => l !== null)).size > 1;
  let previous: string | null | undefined;
  rows.forEach((row, index) => {
    const label = labels[index];
    if (grouped && label !== null && label !== previous) entries.push({ kind: 'group', label, index });
    previous = label;
    entries.push({ kind: 'row', row, index });
  });
  return entries;
}
