import { act, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeShell, type FakeShell } from '../testing/fakeShell';
import { openWidgetWindow, useOpenWidget } from './openWidgetWindow';
import {
  beginUserResize,
  endUserResize,
  expectProgrammaticSize,
  isAutoHeight,
  isProgrammaticEcho,
  isUserResizing,
  readExpandedSize,
  resetSizeStateForTests,
  setAutoHeight,
  WIDGET_SIZE_KEY,
} from './sizeMemory';

let shell: FakeShell;
beforeEach(() => {
  localStorage.clear();
  resetSizeStateForTests();
  shell = installFakeShell({ commands: { open_widget_window: () => null } });
});
afterEach(() => {
  shell.uninstall();
  vi.useRealTimers();
});

describe('the stored size record', () => {
  it.each([
    ['nothing stored', null, { width: 460, height: 240 }],
    ['automatic height', '{"w":520,"h":300,"manualH":false}', { width: 520, height: 240 }],
    ['manual height', '{"w":520,"h":300,"manualH":true}', { width: 520, height: 300 }],
    ['no flag counts as manual', '{"w":520,"h":300}', { width: 520, height: 300 }],
    ['flag without a height', '{"w":520,"manualH":true}', { width: 520, height: 240 }],
    ['not JSON', '{"w":52', { width: 460, height: 240 }],
    ['not an object', '[520,300]', { width: 460, height: 240 }],
    ['wrong types', '{"w":"520","h":"300"}', { width: 460, height: 240 }],
    ['negative', '{"w":-5,"h":-9,"manualH":true}', { width: 460, height: 240 }],
    ['huge', '{"w":1e9,"h":99999,"manualH":true}', { width: 460, height: 240 }],
    ['below the minimum', '{"w":100,"h":100,"manualH":true}', { width: 350, height: 240 }],
  ])('%s', async (_name, stored, expected) => {
    if (stored !== null) localStorage.setItem(WIDGET_SIZE_KEY, stored);
    expect(readExpandedSize()).toEqual(expected);
    await openWidgetWindow('abc');
    expect(shell.callsOf('open_widget_window')).toEqual([{ calendarEventId: 'abc', ...expected }]);
  });

  // The flag follows the record's own fields; an unusable height still makes it manual.
  it.each([
    ['no record', null, true, 240],
    ['manualH false', '{"w":520,"h":300,"manualH":false}', true, 240],
    ['manualH true', '{"w":520,"h":300,"manualH":true}', false, 300],
    ['no manualH', '{"h":300}', false, 300],
    ['manualH of another type', '{"h":300,"manualH":0}', false, 300],
    ['negative height', '{"w":520,"h":-5}', false, 240],
    ['huge height', '{"h":99999,"manualH":true}', false, 240],
    ['height as text', '{"h":"300","manualH":true}', true, 240],
    ['height null', '{"h":null,"manualH":true}', true, 240],
    ['no height', '{"w":520,"manualH":true}', true, 240],
  ])('height automatic with %s (%s): %s, opens %i high', (_name, stored, automatic, height) => {
    if (stored !== null) localStorage.setItem(WIDGET_SIZE_KEY, stored);
    expect(isAutoHeight()).toBe(automatic);
    expect(readExpandedSize().height).toBe(height);
  });

  it('keeps the manual-height flag it read first, and uses the automatic height while automatic', () => {
    localStorage.setItem(WIDGET_SIZE_KEY, '{"w":500,"h":300,"manualH":false}');
    setAutoHeight(320);
    expect(readExpandedSize()).toEqual({ width: 500, height: 320 });
    localStorage.setItem(WIDGET_SIZE_KEY, '{"w":500,"h":400,"manualH":true}');
    expect(isAutoHeight()).toBe(true);
    expect(readExpandedSize()).toEqual({ width: 500, height: 320 });
  });

  it('passes the command error on', async () => {
    shell.on('open_widget_window', () => {
      throw 'the window was destroyed';
    });
    await expect(openWidgetWindow('abc')).rejects.toBe('the window was destroyed');
  });
});

describe('echoes and gestures', () => {
  it.each([
    ['same size', 460, 300, 0, true],
    ['one pixel off per side', 461, 299, 0, true],
    ['two pixels off', 462, 300, 0, false],
    ['inside the window', 460, 300, 1_400, true],
    ['after the window', 460, 300, 1_600, false],
  ])('%s', (_name, w, h, later, echo) => {
    vi.useFakeTimers();
    expectProgrammaticSize(460, 300);
    vi.advanceTimersByTime(later);
    expect(isProgrammaticEcho(w, h)).toBe(echo);
  });

  it('a match does not use the expectation up; an expired one is forgotten', () => {
    vi.useFakeTimers();
    expectProgrammaticSize(460, 300);
    expect(isProgrammaticEcho(460, 300)).toBe(true);
    expect(isProgrammaticEcho(460, 300)).toBe(true);
    vi.advanceTimersByTime(1_600);
    expect(isProgrammaticEcho(460, 300)).toBe(false);
    expect(isProgrammaticEcho(460, 300)).toBe(false);
  });

  it('a gesture runs 4 s after the press and 600 ms after the release', () => {
    vi.useFakeTimers();
    expect(isUserResizing()).toBe(false);
    beginUserResize();
    vi.advanceTimersByTime(3_900);
    expect(isUserResizing()).toBe(true);
    endUserResize();
    vi.advanceTimersByTime(500);
    expect(isUserResizing()).toBe(true);
    vi.advanceTimersByTime(200);
    expect(isUserResizing()).toBe(false);
  });
});

describe('useOpenWidget', () => {
  it('is opening until the first widget:ready, whichever meeting it concerns', async () => {
    const { result } = renderHook(() => useOpenWidget());
    await act(() => result.current.openWidget('abc'));
    expect(result.current.openingId).toBe('abc');
    act(() => shell.emit('widget:ready'));
    expect(result.current.openingId).toBeNull();
  });

  it('ends the opening state at once when the command fails', async () => {
    shell.on('open_widget_window', () => {
      throw 'no';
    });
    const { result } = renderHook(() => useOpenWidget());
    await act(() => result.current.openWidget('abc'));
    expect(result.current.openingId).toBeNull();
  });

  it('gives up 10 s after the command answered when no widget:ready comes', async () => {
    vi.useFakeTimers();
    const { result } = renderHook(() => useOpenWidget());
    await act(() => result.current.openWidget('abc'));
    act(() => vi.advanceTimersByTime(9_900));
    expect(result.current.openingId).toBe('abc');
    act(() => vi.advanceTimersByTime(200));
    expect(result.current.openingId).toBeNull();
  });
});
