// @vitest-environment node
// The build runs in Node; the placement runs in the page (a DOM of its own here).
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
// @ts-expect-error: jsdom ships no type declarations
import { JSDOM } from 'jsdom';
import postcss from 'postcss';
import { PLACE_STYLESHEET, componentOwners, splitKit } from './kitStyles';

const require = createRequire(import.meta.url);
const wholeFile = () => postcss.parse(readFileSync(require.resolve('@mantine/core/styles.css'), 'utf8'));

describe('the kit stylesheet split', () => {
  it('keeps every rule of the whole file once, in its order, base first and each component in one piece', () => {
    const whole = wholeFile();
    const kit = splitKit(whole, componentOwners());
    const sections = [kit.base, ...[...kit.components.values()].sort((a, b) => a.rank - b.rank)];
    const rejoined = sections.flatMap((s) => s.nodes.map((n) => n.toString()));
    const original = whole.nodes.filter((n) => n.type !== 'comment').map((n) => n.toString());
    expect(rejoined).toEqual(original);
    expect(kit.base.nodes.map((n) => n.toString()).join('\n')).toContain('--mantine-scale');
    const button = kit.components.get('Button')!.nodes.map((n) => n.toString()).join('\n');
    expect(button).toContain('.m_77c9d27d');
    expect(button).toContain('calc(1.875rem * var(--mantine-scale))');
    // A component's keyframes travel with it, wherever they stand in the file.
    const loader = kit.components.get('Loader')!.nodes;
    expect(loader.some((n) => n.type === 'atrule' && n.name === 'keyframes')).toBe(true);
    for (const section of sections.slice(1)) {
      for (const node of section.nodes) {
        if (node.type === 'atrule' && node.name === 'keyframes') continue;
        expect(node.toString()).toMatch(/\.m_[0-9a-f]+/);
      }
    }
  });

  it('refuses a rule of no component outside the base', () => {
    const whole = wholeFile();
    whole.append(postcss.parse('.stray { color: red }'));
    expect(() => splitKit(whole, componentOwners())).toThrow(/belongs to no component/);
  });
});

describe('kit stylesheet placement', () => {
  const { document, location } = new JSDOM('<!doctype html><head></head>', { url: 'http://app.test/index.html' }).window;
  const place = new Function('document', 'location', `${PLACE_STYLESHEET}; return __vtrPlaceStylesheet;`)(document, location) as (
    link: HTMLLinkElement,
  ) => void;
  const sheet = (href: string) => {
    const link = document.createElement('link');
    link.rel = 'stylesheet';
    link.href = href;
    return link;
  };
  const order = () => [...document.head.querySelectorAll('link')].map((l) => new URL(l.href).pathname);

  it('puts kit sheets in rank order before the page own sheets; others go last', () => {
    document.head.innerHTML = '';
    document.head.append(
      sheet('https://fonts.example/css2'),
      sheet('/assets/kit-section-000-base-a.css'),
      sheet('/assets/kit-section-034-Button-b.css'),
      sheet('/assets/index-c.css'),
    );
    place(sheet('/assets/kit-section-012-Input-d.css'));
    place(sheet('/assets/ShellLayout-e.css'));
    place(sheet('/assets/kit-section-080-Table-f.css'));
    place(sheet('/assets/kit-section-001-ScrollArea-g.css'));
    expect(order()).toEqual([
      '/css2',
      '/assets/kit-section-000-base-a.css',
      '/assets/kit-section-001-ScrollArea-g.css',
      '/assets/kit-section-012-Input-d.css',
      '/assets/kit-section-034-Button-b.css',
      '/assets/kit-section-080-Table-f.css',
      '/assets/index-c.css',
      '/assets/ShellLayout-e.css',
    ]);
  });
});
