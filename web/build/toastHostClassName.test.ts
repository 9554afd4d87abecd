// @vitest-environment node
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { fullWidthClassName, rewriteToastHost } from './toastHostClassName';

const require = createRequire(import.meta.url);
const toastHost = () => readFileSync(require.resolve('@mantine/notifications').replace(/cjs[\\/]index\.cjs$/, 'esm/Notifications.mjs'), 'utf8');

describe('the toast host without the scroll lock', () => {
  it('writes the scroll lock\'s class name in place of its import, the rest unchanged', () => {
    const code = toastHost();
    const out = rewriteToastHost(code, fullWidthClassName());
    expect(fullWidthClassName()).toBe('width-before-scroll-bar');
    expect(out).not.toMatch(/\bRemoveScroll\b/);
    expect(out.match(/"width-before-scroll-bar"/g)?.length).toBe(code.match(/RemoveScroll\.classNames\.fullWidth/g)?.length);
    expect(out).toMatch(/import \{[^}]*\bOptionalPortal, Box \} from '@mantine\/core'/);
    expect(out.replace(/"width-before-scroll-bar"/g, 'RemoveScroll.classNames.fullWidth').replace(', Box }', ', Box, RemoveScroll }')).toBe(code);
  });

  it.each([
    ['no longer imported', "import { Box } from '@mantine/core';\nBox;"],
    ['used for more than its class name', "import { Box, RemoveScroll } from '@mantine/core';\nRemoveScroll.classNames.fullWidth; <RemoveScroll />;"],
  ])('refuses a kit whose toast host changed: %s', (_, code) => {
    expect(() => rewriteToastHost(code, 'x')).toThrow(/toast host/);
  });
});
