import { fireEvent, screen, within } from '@testing-library/react';
import { useState } from 'react';
import { renderWithKit } from '../../testing/kit';
import { DataTable, type DataTableColumn } from './DataTable';
import { headerSelection, pageWindow, rangeText, toggleAllOnPage, toggleRow, withGroupRows } from './dataTableModel';

const labels = {
  showingRange: (s: number, e: number, t: number) => `Showing ${s} to ${e} of ${t} results`,
  noResults: 'No results',
};

describe('paging arithmetic', () => {
  it.each([
    // total, size, requested page -> page, pages, range text
    [45, 20, 1, 1, 3, 'Showing 1 to 20 of 45 results'],
    [45, 20, 3, 3, 3, 'Showing 41 to 45 of 45 results'],
    [45, 50, 1, 1, 1, 'Showing 1 to 45 of 45 results'],
    [30, 20, 3, 2, 2, 'Showing 21 to 30 of 30 results'],
    [40, 20, 2, 2, 2, 'Showing 21 to 40 of 40 results'],
    [0, 20, 4, 1, 1, 'No results'],
    [1, 10, 1, 1, 1, 'Showing 1 to 1 of 1 results'],
  ])('%i rows by %i, page %i', (total, size, requested, page, pages, text) => {
    const w = pageWindow(total, size, requested);
    expect([w.page, w.pages]).toEqual([page, pages]);
    expect(rangeText(total, w, labels)).toBe(text);
  });
});

describe('selection arithmetic', () => {
  const page = ['a', 'b', 'c'];
  it.each([
    [[], false, false],
    [['a'], false, true],
    [['a', 'b', 'c'], true, false],
    [['x', 'a', 'b', 'c'], true, false],
  ])('header state for %j', (selected, checked, indeterminate) => {
    expect(headerSelection(page, selected)).toEqual({ checked, indeterminate });
  });

  it('no selectable row on the page is never checked', () => {
    expect(headerSelection([], ['a'])).toEqual({ checked: false, indeterminate: false });
  });

  it('select all adds the missing ids once; deselect keeps other pages', () => {
    expect(toggleAllOnPage(page, ['x', 'b'])).toEqual(['x', 'b', 'a', 'c']);
    expect(toggleAllOnPage(page, ['x', 'a', 'b', 'c'])).toEqual(['x']);
    expect(toggleRow('b', ['a', 'b'])).toEqual(['a']);
    expect(toggleRow('c', ['a'])).toEqual(['a', 'c']);
  });
});

describe('grouping', () => {
  const kinds = (labelsOfRows: (string | null)[]) =>
    withGroupRows(labelsOfRows, (l) => l).map((e) => (e.kind === 'group' ? `[${e.label}]` : String(e.row)));

  it.each([
    [['Today', 'Today'], ['Today', 'Today']],
    [['Today', 'Past', 'Past'], ['[Today]', 'Today', '[Past]', 'Past', 'Past']],
    [['Today', null, 'Today', 'Past'], ['[Today]', 'Today', 'null', '[Today]', 'Today', '[Past]', 'Past']],
    [['Today', null], ['Today', 'null']],
  ])('%j', (rows, expected) => {
    expect(kinds(rows)).toEqual(expected);
  });

  it('without groupBy there are no group rows', () => {
    expect(withGroupRows([1, 2], undefined).every((e) => e.kind === 'row')).toBe(true);
  });
});

interface Meeting {
  id: string;
  title: string;
  when: string;
  locked?: boolean;
}
const meetings = (n: number, when = (i: number) => (i < 2 ? 'Today' : 'Past')): Meeting[] =>
  Array.from({ length: n }, (_, i) => ({ id: `m${i + 1}`, title: `Meeting ${i + 1}`, when: when(i) }));
const columns: DataTableColumn<Meeting>[] = [
  { key: 'title', header: 'Meeting', sortable: true },
  { key: 'when', header: 'Date', align: 'right', render: (m) => <em>{m.when}</em> },
];

function TableHarness(props: { rows: Meeting[]; onSort?: (k: string) => void; initial?: string[] }) {
  const [selected, setSelected] = useState<string[]>(props.initial ?? []);
  return (
    <>
      <output data-testid="selected">{selected.join(',')}</output>
      <DataTable
        data={props.rows}
        columns={columns}
        getRowId={(m) => m.id}
        enableSelection
        selectedIds={selected}
        onSelectionChange={setSelected}
        isRowSelectable={(m) => !m.locked}
        sortBy="title"
        sortDirection="desc"
        onSortChange={props.onSort}
        groupBy={(m) => m.when}
      />
    </>
  );
}

const bodyRows = () => within(screen.getAllByRole('rowgroup')[1]).getAllByRole('row');

describe('DataTable', () => {
  it('pages 45 rows and shows all of them at 50 per page', () => {
    const { rerender } = renderWithKit(<TableHarness rows={meetings(45)} />);
    expect(screen.getByText('Showing 1 to 20 of 45 results')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: '3' })).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: '3' }));
    expect(screen.getByText('Showing 41 to 45 of 45 results')).toBeInTheDocument();
    expect(screen.getByText('Meeting 41')).toBeInTheDocument();

    // Rows deleted under page 3: the last page shows.
    rerender(<TableHarness rows={meetings(30)} />);
    expect(screen.getByText('Showing 21 to 30 of 30 results')).toBeInTheDocument();
  });

  it('choosing a page size returns to page 1 and hides the page buttons when one page is left', async () => {
    renderWithKit(<TableHarness rows={meetings(45)} />);
    fireEvent.click(screen.getByRole('button', { name: '2' }));
    fireEvent.click(screen.getByRole('textbox', { name: '20 / page' }));
    fireEvent.click(await screen.findByRole('option', { name: '50 / page' }));
    expect(screen.getByText('Showing 1 to 45 of 45 results')).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: '2' })).toBeNull();
  });

  it('select all takes only the selectable rows of the page and keeps other pages', () => {
    const rows = meetings(25).map((m, i) => ({ ...m, locked: i === 0 || i === 1 }));
    renderWithKit(<TableHarness rows={rows} initial={['m22']} />);
    const all = screen.getByRole('checkbox', { name: 'Select all' });
    fireEvent.click(all);
    const expected = ['m22', ...Array.from({ length: 18 }, (_, i) => `m${i + 3}`)];
    expect(screen.getByTestId('selected').textContent).toBe(expected.join(','));
    expect(all).toBeChecked();
    fireEvent.click(all);
    expect(screen.getByTestId('selected').textContent).toBe('m22');
    expect(screen.getAllByRole('checkbox', { name: 'Select row' })[0]).toBeDisabled();
  });

  it('draws group rows only when the page holds two labels', () => {
    const { rerender } = renderWithKit(<TableHarness rows={meetings(3, () => 'Today')} />);
    expect(bodyRows()).toHaveLength(3);
    rerender(<TableHarness rows={meetings(4)} />);
    expect(bodyRows().map((r) => r.textContent)).toEqual(['Today', 'Meeting 1Today', 'Meeting 2Today', 'Past', 'Meeting 3Past', 'Meeting 4Past']);
  });

  it('reports sortable header clicks and marks the sorted column', () => {
    const onSort = vi.fn();
    renderWithKit(<TableHarness rows={meetings(2)} onSort={onSort} />);
    const header = screen.getByRole('columnheader', { name: /Meeting/ });
    expect(header).toHaveAttribute('aria-sort', 'descending');
    fireEvent.click(header);
    expect(onSort).toHaveBeenCalledWith('title');
    fireEvent.click(screen.getByRole('columnheader', { name: /Date/ }));
    expect(onSort).toHaveBeenCalledTimes(1);
  });

  it('shows the no-results row for an empty table', () => {
    renderWithKit(<TableHarness rows={[]} />);
    expect(screen.getAllByText('No results')).toHaveLength(2);
    expect(screen.getByRole('checkbox', { name: 'Select all' })).not.toBeChecked();
  });
});
