import { useEffect, useState, type ReactNode } from 'react';
import { Card, Checkbox, Group, Pagination, Select, Table, Text, Tooltip, type TableProps } from '@mantine/core';
import { ChevronDown, ChevronUp, ChevronsUpDown } from 'lucide-react';
import {
  DEFAULT_PAGE_SIZE,
  headerSelection,
  PAGE_SIZES,
  pageWindow,
  rangeText,
  toggleAllOnPage,
  toggleRow,
  withGroupRows,
} from './dataTableModel';

export interface DataTableColumn<T> {
  /** Row member shown when there is no renderer; also the key reported for sorting. */
  key: string;
  header: ReactNode;
  render?: (row: T, index: number) => ReactNode;
  width?: number | string;
  align?: 'left' | 'center' | 'right';
  sortable?: boolean;
}

export interface DataTableLabels {
  showingRange?: (start: number, end: number, total: number) => string;
  noResults?: string;
  perPage?: (size: number) => string;
}

export interface DataTableProps<T> {
  data: T[];
  columns: DataTableColumn<T>[];
  getRowId: (row: T) => string;
  enableSelection?: boolean;
  selectedIds?: string[];
  onSelectionChange?: (ids: string[]) => void;
  isRowSelectable?: (row: T) => boolean;
  rowClassName?: (row: T, index: number) => string | undefined;
  minWidth?: number;
  /** Laid over the table defaults (striped, hover, sticky header, spacing md by lg). */
  tableProps?: Partial<TableProps>;
  sortBy?: string;
  sortDirection?: 'asc' | 'desc';
  onSortChange?: (key: string) => void;
  groupBy?: (row: T) => string | null;
  labels?: DataTableLabels;
}

export const DEFAULT_TABLE_MIN_WIDTH = 500;

const defaultLabels = {
  showingRange: (start: number, end: number, total: number) => `Showing ${start} to ${end} of ${total} results`,
  noResults: 'No results',
  perPage: (size: number) => `${size} / page`,
};

const headerCellStyle = { textTransform: 'uppercase', whiteSpace: 'nowrap' } as const;

function SortIndicator({ sorted, direction }: { sorted: boolean; direction?: 'asc' | 'desc' }) {
  if (!sorted) return <ChevronsUpDown size={12} style={{ opacity: 0.4 }} aria-hidden />;
  return direction === 'desc' ? <ChevronDown size={12} aria-hidden /> : <ChevronUp size={12} aria-hidden />;
}

/**
 * A paged table with optional selection, grouping and sortable headers. It does not sort:
 * it marks the sorted column, reports header clicks and shows the rows in the given order.
 */
export function DataTable<T>({
  data,
  columns,
  getRowId,
  enableSelection = false,
  selectedIds = [],
  onSelectionChange,
  isRowSelectable = () => true,
  rowClassName,
  minWidth = DEFAULT_TABLE_MIN_WIDTH,
  tableProps,
  sortBy,
  sortDirection,
  onSortChange,
  groupBy,
  labels,
}: DataTableProps<T>) {
  const text = { ...defaultLabels, ...labels };
  const [requestedPage, setRequestedPage] = useState(1);
  const [pageSize, setPageSize] = useState<number>(DEFAULT_PAGE_SIZE);
  const shown = pageWindow(data.length, pageSize, requestedPage);
  // Rows disappeared under the current page: stay on the last one.
  useEffect(() => {
    if (requestedPage > shown.pages) setRequestedPage(shown.pages);
  }, [requestedPage, shown.pages]);

  const pageRows = data.slice(shown.from, shown.to);
  const selectableIds = pageRows.filter(isRowSelectable).map(getRowId);
  const header = headerSelection(selectableIds, selectedIds);
  const columnCount = columns.length + (enableSelection ? 1 : 0);
  const report = (ids: string[]) => onSelectionChange?.(ids);

  return (
    <>
      <Card withBorder p={0} radius="md">
        <Table.ScrollContainer minWidth={minWidth} type="native">
          <Table striped highlightOnHover stickyHeader verticalSpacing="md" horizontalSpacing="lg" {...tableProps}>
            <Table.Thead>
              <Table.Tr>
                {enableSelection && (
                  <Table.Th w={40} py="sm">
                    <Checkbox
                      aria-label="Select all"
                      checked={header.checked}
                      indeterminate={header.indeterminate}
                      onChange={() => report(toggleAllOnPage(selectableIds, selectedIds))}
                    />
                  </Table.Th>
                )}
                {columns.map((column) => {
                  const sortable = Boolean(column.sortable && onSortChange);
                  const content = (
                    <Text fz="sm" fw={500} c="dimmed" style={headerCellStyle} span>
                      {column.header}
                    </Text>
                  );
                  return (
                    <Table.Th
                      key={column.key}
                      w={column.width}
                      py="sm"
                      style={{ textAlign: column.align, cursor: sortable ? 'pointer' : undefined }}
                      onClick={sortable ? () => onSortChange?.(column.key) : undefined}
                      aria-sort={
                        sortable && sortBy === column.key
                          ? sortDirection === 'desc'
                            ? 'descending'
                            : 'ascending'
                          : undefined
                      }
                    >
                      {sortable ? (
                        <Tooltip label="Click to sort" openDelay={300} withArrow>
                          <Group
                            gap={4}
                            wrap="nowrap"
                            justify={column.align === 'right' ? 'flex-end' : column.align === 'center' ? 'center' : 'flex-start'}
                          >
                            {content}
                            <SortIndicator sorted={sortBy === column.key} direction={sortDirection} />
                          </Group>
                        </Tooltip>
                      ) : (
                        content
                      )}
                    </Table.Th>
                  );
                })}
              </Table.Tr>
            </Table.Thead>
            <Table.Tbody>
              {pageRows.length === 0 ? (
                <Table.Tr>
                  <Table.Td colSpan={columnCount} p="xl">
                    <Text size="sm" c="dimmed" ta="center">
                      {text.noResults}
                    </Text>
                  </Table.Td>
                </Table.Tr>
              ) : (
                withGroupRows(pageRows, groupBy).map((entry) => {
                  if (entry.kind === 'group')
                    return (
                      <Table.Tr key={`group-${entry.index}`} data-group-row>
                        <Table.Td colSpan={columnCount} py="xs" pt="md">
                          <Text size="sm" fw={600} c="dimmed">
                            {entry.label}
                          </Text>
                        </Table.Td>
                      </Table.Tr>
                    );
                  const { row, index } = entry;
                  const id = getRowId(row);
                  return (
                    <Table.Tr key={id} className={rowClassName?.(row, shown.from + index)}>
                      {enableSelection && (
                        <Table.Td w={40} onClick={(e) => e.stopPropagation()}>
                          <Checkbox
                            aria-label="Select row"
                            checked={selectedIds.includes(id)}
                            disabled={!isRowSelectable(row)}
                            onChange={() => report(toggleRow(id, selectedIds))}
                          />
                        </Table.Td>
                      )}
                      {columns.map((column) => (
                        <Table.Td key={column.key} w={column.width} style={{ textAlign: column.align }}>
                          {column.render
                            ? column.render(row, shown.from + index)
                            : String((row as Record<string, unknown>)[column.key] ?? '')}
                        </Table.Td>
                      ))}
                    </Table.Tr>
                  );
                })
              )}
            </Table.Tbody>
          </Table>
        </Table.ScrollContainer>
      </Card>
      <Group justify="space-between" mt="sm" wrap="nowrap">
        <Text size="sm" c="dimmed">
          {rangeText(data.length, shown, text)}
        </Text>
        <Group gap="sm" wrap="nowrap">
          {shown.pages > 1 && (
            <Pagination total={shown.pages} value={shown.page} onChange={setRequestedPage} size="sm" />
          )}
          <Select
            w={110}
            size="xs"
            aria-label={text.perPage(pageSize)}
            checkIconPosition="right"
            allowDeselect={false}
            data={PAGE_SIZES.map((size) => ({ value: String(size), label: text.perPage(size) }))}
            value={String(pageSize)}
            onChange={(value) => {
              if (!value) return;
              setPageSize(Number(value));
              setRequestedPage(1);
            }}
          />
        </Group>
      </Group>
    </>
  );
}
