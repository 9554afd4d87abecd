import '@testing-library/jest-dom/vitest';
import { configure } from '@testing-library/react';

// findBy* and waitFor wait for their condition up to this long (the library's 1 s default is
// too short for a render on a loaded machine); a passing wait ends as soon as it holds.
configure({ asyncUtilTimeout: 20_000 });

// jsdom has no layout observers; the kit's components and the live transcript create them.
if (typeof globalThis.ResizeObserver === 'undefined') {
  globalThis.ResizeObserver = class {
    observe() {}
    unobserve() {}
    disconnect() {}
  } as unknown as typeof ResizeObserver;
}
