import '@testing-library/jest-dom/vitest';

// jsdom has no layout observers; the kit's components and the live transcript create them.
if (typeof globalThis.ResizeObserver === 'undefined') {
  globalThis.ResizeObserver = class {
    observe() {}
    unobserve() {}
    disconnect() {}
  } as unknown as typeof ResizeObserver;
}
