import { describe, expect, it } from 'vitest';
import { render, screen } from '@testing-library/react';
import { EmptyStatePanel, NumberedRow, ReviewSection, SectionHeader } from './SectionParts';

describe('review section components', () => {
  it.each([
    [0, '00'],
    [7, '07'],
    [120, '120'],
  ])('header count %s shows %s', (count, text) => {
    render(<SectionHeader label="Moments" tone="do" count={count} />);
    expect(screen.getByTestId('section-count')).toHaveTextContent(text);
  });

  it('a null count leaves the count out', () => {
    render(<SectionHeader label="Moments" tone="risk" count={null} />);
    expect(screen.queryByTestId('section-count')).toBeNull();
    expect(screen.getByRole('heading', { level: 3 })).toHaveTextContent('Moments');
  });

  it.each([
    [0, '01'],
    [99, '100'],
  ])('row index %s shows %s', (index, text) => {
    const { container } = render(<NumberedRow index={index}>x</NumberedRow>);
    expect(container.querySelector('[aria-hidden="true"]')).toHaveTextContent(text);
  });

  it('names the section and tints only tone "do"', () => {
    render(
      <>
        <ReviewSection tone="do" label="Good">a</ReviewSection>
        <ReviewSection tone="risk" label="Risky">b</ReviewSection>
      </>,
    );
    expect(screen.getByRole('region', { name: 'Good' })).toHaveClass('vtr-section-do');
    expect(screen.getByRole('region', { name: 'Risky' })).not.toHaveClass('vtr-section-do');
  });

  it('empty state: optional content first, then the icon, title and reason', () => {
    const { container, rerender } = render(<EmptyStatePanel title="Nothing" reason="Because" />);
    const column = container.firstElementChild!.firstElementChild!;
    expect(column.firstElementChild).toHaveAttribute('data-testid', 'empty-state-icon');
    rerender(
      <EmptyStatePanel title="Nothing" reason="Because">
        <button>retry</button>
      </EmptyStatePanel>,
    );
    expect(column.firstElementChild!.tagName).toBe('BUTTON');
    expect(screen.getByText('Nothing')).toBeInTheDocument();
    expect(screen.getByText('Because')).toBeInTheDocument();
  });
});
