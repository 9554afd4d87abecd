// @vitest-environment node
import { linkStylesheets } from './staticFirstScreen';

const link = (href: string) => `<link rel="stylesheet" crossorigin href="${href}">`;
const shell = (...hrefs: string[]) => `<head>\n<script type="module" src="/assets/index.js"></script>\n${hrefs.map((h) => `    ${link(h)}\n`).join('')}</head>`;
const linked = (html: string) => [...html.matchAll(/href="([^"]+\.css)"/g)].map((m) => m[1]);

describe('the page shell\u2019s stylesheets', () => {
  it.each([
    {
      name: 'the application\u2019s sheets join the shell\u2019s: kit sections in rank order first, each once',
      html: shell('/assets/kit-section-000-base-A.css', '/assets/index-B.css'),
      files: ['assets/kit-section-034-Button-C.css', 'assets/kit-section-002-UnstyledButton-D.css', 'assets/main-E.css', 'assets/kit-section-000-base-A.css'],
      expected: [
        '/assets/kit-section-000-base-A.css',
        '/assets/kit-section-002-UnstyledButton-D.css',
        '/assets/kit-section-034-Button-C.css',
        '/assets/index-B.css',
        '/assets/main-E.css',
      ],
    },
    {
      name: 'a shell without sheets gets them before the end of its head',
      html: '<head>\n<script type="module" src="/assets/index.js"></script>\n</head>',
      files: ['assets/main-E.css', 'assets/kit-section-000-base-A.css'],
      expected: ['/assets/kit-section-000-base-A.css', '/assets/main-E.css'],
    },
  ])('$name', ({ html, files, expected }) => {
    const out = linkStylesheets(html, files);
    expect(linked(out)).toEqual(expected);
    expect(out).toContain('<script type="module" src="/assets/index.js"></script>');
    expect(out.indexOf('<link')).toBeLessThan(out.indexOf('</head>'));
  });
});
