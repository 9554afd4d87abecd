import { fireEvent, screen } from '@testing-library/react';
import { installFakeShell, type FakeShell } from '../../testing/fakeShell';
import { renderWithKit } from '../../testing/kit';
import { MarkdownContent } from './MarkdownContent';
import { parseMarkdownBlocks, parseMarkdownInline, type MarkdownInline } from './parse';
import { safeLinkHref } from './links';

const text = (t: string): MarkdownInline => ({ type: 'text', text: t });
const em = (...children: MarkdownInline[]): MarkdownInline => ({ type: 'em', children });
const strong = (...children: MarkdownInline[]): MarkdownInline => ({ type: 'strong', children });

describe('parseMarkdownInline', () => {
  const cases: [string, MarkdownInline[]][] = [
    ['plain', [text('plain')]],
    ['a\nb', [text('a'), { type: 'br' }, text('b')]],
    ['use `x < y` here', [text('use '), { type: 'code', code: 'x < y' }, text(' here')]],
    ['empty `` code', [text('empty '), { type: 'code', code: '' }, text(' code')]],
    ['unclosed `tick', [text('unclosed `tick')]],
    ['[docs](  https://example.com/a  )', [{ type: 'link', label: [text('docs')], href: 'https://example.com/a' }]],
    ['[**bold** label](x)', [{ type: 'link', label: [strong(text('bold')), text(' label')], href: 'x' }]],
    ['[label](   )', [text('[label](   )')]],
    ['[no paren] here', [text('[no paren] here')]],
    ['[a [b] c](u)', [text('[a [b] c](u)')]],
    ['**strong** and __also__', [strong(text('strong')), text(' and '), strong(text('also'))]],
    ['~~gone~~', [{ type: 'del', children: [text('gone')] }]],
    ['*it* _it_', [em(text('it')), text(' '), em(text('it'))]],
    ['a_b_c', [text('a'), em(text('b')), text('c')]],
    ['2 * 3 = 6', [text('2 * 3 = 6')]],
    ['a ~ b', [text('a ~ b')]],
    ['**unclosed strong', [text('**unclosed strong')]],
    ['****', [text('****')]],
    ['**a *b* c**', [strong(text('a '), em(text('b')), text(' c'))]],
  ];
  it.each(cases)('%j', (input, expected) => {
    expect(parseMarkdownInline(input)).toEqual(expected);
  });

  it('stays linear on long runs of unmatched delimiters', () => {
    for (const ch of ['[', '*', '`', '_', '~']) {
      const input = ch.repeat(200_000);
      const nodes = parseMarkdownInline(input);
      const joined = nodes.map((n) => (n.type === 'text' ? n.text : '')).join('');
      if (ch === '[') expect(joined).toBe(input);
      expect(nodes.length).toBeGreaterThan(0);
    }
  });
});

describe('parseMarkdownBlocks', () => {
  it.each([
    ['# Title', [{ type: 'heading', level: 1, content: [text('Title')] }]],
    ['###### six', [{ type: 'heading', level: 6, content: [text('six')] }]],
    ['####### seven', [{ type: 'paragraph', content: [text('####### seven')] }]],
    ['#nospace', [{ type: 'paragraph', content: [text('#nospace')] }]],
    ['# a\u2028b', [{ type: 'paragraph', content: [text('# a\u2028b')] }]],
    ['---', [{ type: 'hr' }]],
    ['  ***  ', [{ type: 'hr' }]],
    ['-*-', [{ type: 'paragraph', content: [text('-*-')] }]],
    [
      '```js\nconst a = 1;\n**not bold**',
      [{ type: 'codeBlock', language: 'js', code: 'const a = 1;\n**not bold**' }],
    ],
    [
      '```\n<script>x</script>\n```\nafter',
      [
        { type: 'codeBlock', language: null, code: '<script>x</script>' },
        { type: 'paragraph', content: [text('after')] },
      ],
    ],
    ['``` two words', [{ type: 'paragraph', content: [{ type: 'code', code: '' }, text('` two words')] }]],
    ['> one\n>two\n  > three', [{ type: 'blockquote', content: [text('one'), { type: 'br' }, text('two'), { type: 'br' }, text('three')] }]],
    [
      '- a\n* b\n+ c\n1. one\n22. two',
      [
        { type: 'list', ordered: false, items: [[text('a')], [text('b')], [text('c')]] },
        { type: 'list', ordered: true, items: [[text('one')], [text('two')]] },
      ],
    ],
    ['-no blank', [{ type: 'paragraph', content: [text('-no blank')] }]],
    [
      'line one\r\nline two\rline three\n\n\nnext\n# head',
      [
        {
          type: 'paragraph',
          content: [text('line one'), { type: 'br' }, text('line two'), { type: 'br' }, text('line three')],
        },
        { type: 'paragraph', content: [text('next')] },
        { type: 'heading', level: 1, content: [text('head')] },
      ],
    ],
    ['   \n\t\n', []],
  ])('%j', (input, expected) => {
    expect(parseMarkdownBlocks(input)).toEqual(expected);
  });
});

describe('safeLinkHref', () => {
  it.each([
    ['https://example.com', 'https://example.com'],
    ['HTTP://example.com', 'HTTP://example.com'],
    ['mailto:a@b.c', 'mailto:a@b.c'],
    ['tel:+155501', 'tel:+155501'],
    ['javascript:alert(1)', null],
    ['JavaScript:alert(1)', null],
    ['java\tscript:alert(1)', null],
    ['java\nscript:alert(1)', null],
    ['data:text/html,<script>alert(1)</script>', null],
    ['vbscript:x', null],
    ['file:///etc/passwd', null],
    ['vantiro://live/abc', null],
    ['/relative/path', null],
    ['//example.com', null],
  ])('%j', (href, expected) => {
    expect(safeLinkHref(href)).toBe(expected);
  });
});

describe('MarkdownContent', () => {
  let shell: FakeShell;
  beforeEach(() => {
    shell = installFakeShell({ commands: { 'plugin:opener|open_url': () => null } });
  });
  afterEach(() => shell.uninstall());

  it('renders nothing for blank content', () => {
    const { container } = renderWithKit(<MarkdownContent content={'  \n '} />);
    expect(container.querySelectorAll(':not(style)')).toHaveLength(0);
  });

  it('shows markup in the text as text, never as elements', () => {
    const { container } = renderWithKit(
      <MarkdownContent content={'<img src=x onerror=alert(1)> **<script>alert(2)</script>**\n```html\n<b>x</b>\n```'} />,
    );
    expect(container.querySelector('img, script, b')).toBeNull();
    expect(container.textContent).toContain('<img src=x onerror=alert(1)>');
    expect(container.textContent).toContain('<script>alert(2)</script>');
    expect(container.textContent).toContain('<b>x</b>');
  });

  it('opens allowed links through the shell and never a script address', () => {
    renderWithKit(
      <MarkdownContent content={'[site](https://example.com/x) [bad](javascript:alert(1)) [data](data:text/html,x)'} />,
    );
    const link = screen.getByRole('link', { name: 'site' });
    expect(link).toHaveAttribute('target', '_blank');
    expect(link).toHaveAttribute('rel', 'noopener noreferrer');
    expect(screen.queryByRole('link', { name: 'bad' })).toBeNull();
    expect(screen.queryByRole('link', { name: 'data' })).toBeNull();
    expect(screen.getByText(/bad/)).toBeInTheDocument();
    expect(document.querySelector('a[href^="javascript"], a[href^="data"]')).toBeNull();

    const notPrevented = fireEvent.click(link);
    expect(notPrevented).toBe(false);
    expect(shell.callsOf('plugin:opener|open_url')).toEqual([{ url: 'https://example.com/x' }]);
  });

  it('maps heading levels to titles h3 to h6', () => {
    const { container } = renderWithKit(<MarkdownContent content={'# a\n## b\n### c\n#### d\n##### e'} />);
    expect([...container.querySelectorAll('h1,h2,h3,h4,h5,h6')].map((h) => h.tagName)).toEqual([
      'H3',
      'H4',
      'H5',
      'H6',
      'H6',
    ]);
  });

  it('numbers ordered lists and renders a very long line whole', () => {
    const long = 'x'.repeat(50_000);
    const { container } = renderWithKit(<MarkdownContent content={`7. first\n9. second\n\n${long}`} />);
    expect(container.querySelector('ol')?.querySelectorAll('li')).toHaveLength(2);
    expect(container.textContent).toContain(long);
  });
});
