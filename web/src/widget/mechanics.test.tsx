import { act, fireEvent, render, renderHook } from '@testing-library/react';
import { useRef } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { resizedRect, usePillDrag, useResizeHandles, FORCE_JS_RESIZE_KEY } from './resize';
import { expectProgrammaticSize, isAutoHeight, resetSizeStateForTests, WIDGET_SIZE_KEY, setAutoHeight, beginUserResize } from './sizeMemory';
import { installWidgetShell, type WidgetShell } from '../testing/widget';
import { growthStep } from './useAutoGrow';
import { useWidgetSizeMemory } from './useWidgetSizeMemory';
import { useWidgetWindow } from './useWidgetWindow';

let shell: WidgetShell;
beforeEach(() => {
  localStorage.clear();
  resetSizeStateForTests();
});
afterEach(() => {
  shell?.uninstall();
  vi.useRealTimers();
});

const stored = () => JSON.parse(localStorage.getItem(WIDGET_SIZE_KEY) ?? 'null');
const flush = () => act(async () => {});

function mountSizeMemory(flags = { minimized: false, transitioning: false }) {
  return renderHook(() => {
    const min = useRef(flags.minimized);
    const tr = useRef(flags.transitioning);
    return useWidgetSizeMemory(min, tr);
  });
}

describe('storing the size the user gives the window', () => {
  it('remembers the width alone until the height moves by more than 4 px, then the height for good', async () => {
    vi.useFakeTimers();
    shell = installWidgetShell({ scale: 2 });
    mountSizeMemory();
    await flush();
    const userResize = async (w: number, h: number) => {
      shell.win.width = w;
      shell.win.height = h;
      shell.resized(w, h);
      await act(async () => vi.advanceTimersByTime(399));
      await act(async () => vi.advanceTimersByTime(1));
    };
    await userResize(520, 240);
    expect(stored()).toEqual({ w: 520, h: 240, manualH: false });
    await userResize(520, 244);
    expect(stored()).toEqual({ w: 520, h: 244, manualH: false });
    await userResize(520, 250);
    expect(stored()).toEqual({ w: 520, h: 250, manualH: true });
    expect(isAutoHeight()).toBe(false);
    await userResize(600, 250);
    expect(stored()).toEqual({ w: 600, h: 250, manualH: true });
  });

  it('only the last event of a burst counts, and the size is read when the timer fires', async () => {
    vi.useFakeTimers();
    shell = installWidgetShell();
    mountSizeMemory();
    await flush();
    for (const w of [470, 480, 490]) {
      shell.resized(w, 240);
      await act(async () => vi.advanceTimersByTime(200));
    }
    expect(stored()).toBeNull();
    shell.win.width = 500;
    await act(async () => vi.advanceTimersByTime(200));
    expect(stored()).toEqual({ w: 500, h: 240, manualH: false });
  });

  it.each([
    ['the page set this size 1 s ago', 1_000, null],
    ['the page set it 2 s ago', 2_000, { w: 500, h: 300, manualH: true }],
  ])('an echo of the page own change is not stored: %s', async (_name, ago, expected) => {
    vi.useFakeTimers();
    shell = installWidgetShell({ width: 500, height: 300 });
    mountSizeMemory();
    await flush();
    expectProgrammaticSize(501, 299);
    await act(async () => vi.advanceTimersByTime(ago - 400));
    shell.resized(500, 300);
    await act(async () => vi.advanceTimersByTime(400));
    expect(stored()).toEqual(expected);
  });

  it.each([
    ['minimised', { minimized: true, transitioning: false }],
    ['in a transition', { minimized: false, transitioning: true }],
  ])('stores nothing while %s', async (_name, flags) => {
    vi.useFakeTimers();
    shell = installWidgetShell({ width: 520 });
    mountSizeMemory(flags);
    await flush();
    shell.resized(520, 240);
    await act(async () => vi.advanceTimersByTime(500));
    expect(stored()).toBeNull();
  });
});

describe('growing with the content', () => {
  const viewport = (overflow: number) => {
    const el = document.createElement('div');
    Object.defineProperty(el, 'clientHeight', { value: 100 });
    Object.defineProperty(el, 'scrollHeight', { value: 100 + overflow });
    return el;
  };
  it.each([
    ['an overflow of 120 grows 240 to 360', { height: 240 }, 120, 360],
    ['an overflow of 5 does not grow', { height: 240 }, 5, 240],
    ['growth stops at 500', { height: 240 }, 400, 500],
    ['and at the bottom of the work area', { height: 240, y: 400, workArea: { x: 0, y: 0, width: 1280, height: 720 } }, 200, 320],
    ['a work area on a scaled monitor', { height: 240, y: 400, scale: 2, workArea: { x: 0, y: 0, width: 1280, height: 720 } }, 200, 320],
    ['no monitor: no limit but 500', { height: 240, y: 700, workArea: null }, 200, 440],
    ['a monitor without a work area', { height: 240, y: 700, workArea: { x: 0, y: 0, width: 0, height: 0 } }, 200, 440],
    ['a window already past the work area does not shrink', { height: 300, y: 700 }, 200, 300],
  ])('%s', async (_name, win, overflow, expected) => {
    shell = installWidgetShell(win);
    window.innerHeight = shell.win.height;
    await growthStep(viewport(overflow));
    expect(shell.win.height).toBe(expected);
    expect(shell.win.width).toBe(460);
  });

  it('scales the overflow by the ratio of the window to the page viewport', async () => {
    shell = installWidgetShell({ height: 240 });
    window.innerHeight = 120;
    await growthStep(viewport(50));
    expect(shell.win.height).toBe(340);
  });
});

describe('resizing', () => {
  const start = { width: 460, height: 300, x: 100, y: 100, ratio: 1 };
  it.each([
    ['South 100 down', 'South', 0, 100, { width: 460, height: 400, x: 100, y: 100 }],
    ['South with a ratio of 2', 'South', 0, 100, { width: 460, height: 500, x: 100, y: 100 }, 2],
    ['East narrower than the minimum', 'East', -300, 0, { width: 350, height: 300, x: 100, y: 100 }],
    ['West beyond the minimum keeps the right edge', 'West', 200, 0, { width: 350, height: 300, x: 210, y: 100 }],
    ['West wider', 'West', -40, 0, { width: 500, height: 300, x: 60, y: 100 }],
    ['North moves the top', 'North', 0, -50, { width: 460, height: 350, x: 100, y: 50 }],
    ['NorthEast', 'NorthEast', 30, 30, { width: 490, height: 270, x: 100, y: 130 }],
    ['SouthEast', 'SouthEast', 10.4, 9.6, { width: 470, height: 310, x: 100, y: 100 }],
  ])('%s', (_name, direction, dx, dy, expected, ratio = 1) => {
    expect(resizedRect(direction, { ...start, ratio }, dx, dy)).toEqual(expected);
  });

  function Handle() {
    const down = useResizeHandles();
    return <div data-testid="south" onMouseDown={(e) => down('South', e)} />;
  }

  it.each([
    ['the native drag', null, null, ['start_resize_dragging South']],
    ['the script when asked for', '1', null, ['set_size 460x340']],
    ['the script when the native drag fails', null, 'no pointer press to start a drag from', ['start_resize_dragging South', 'set_size 460x340']],
    // A quick click: the button is up before the fallback hears the pointer move.
    ['no script once the button is up', null, 'no pointer press to start a drag from', ['start_resize_dragging South'], 0],
  ])('a handle uses %s', async (_name, force, nativeError, ops, buttons = 1) => {
    if (force) localStorage.setItem(FORCE_JS_RESIZE_KEY, force);
    shell = installWidgetShell(
      { height: 300 },
      nativeError
        ? {
            'plugin:window|start_resize_dragging': () => {
              throw nativeError;
            },
          }
        : {},
    );
    window.innerHeight = 300;
    const { getByTestId } = render(<Handle />);
    fireEvent.mouseDown(getByTestId('south'), { button: 0, screenX: 500, screenY: 500 });
    await flush();
    fireEvent.mouseMove(document, { screenX: 500, screenY: 540, buttons });
    await act(() => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0))));
    fireEvent.mouseUp(document);
    expect(shell.windowOps()).toEqual(ops);
  });

  it('ignores presses of other buttons', async () => {
    shell = installWidgetShell();
    const { getByTestId } = render(<Handle />);
    fireEvent.mouseDown(getByTestId('south'), { button: 2 });
    await flush();
    expect(shell.windowOps()).toEqual([]);
  });

  it.each([
    [3, []],
    [5, ['start_dragging']],
  ])('a press on the pill that moves %i px drags: %j', async (moved, ops) => {
    shell = installWidgetShell();
    function Pill() {
      return <div data-testid="pill" onMouseDown={usePillDrag().onPillMouseDown} />;
    }
    const { getByTestId } = render(<Pill />);
    fireEvent.mouseDown(getByTestId('pill'), { button: 0, screenX: 100, screenY: 100 });
    fireEvent.mouseMove(document, { screenX: 100 + moved, screenY: 100 });
    fireEvent.mouseMove(document, { screenX: 100 + moved, screenY: 100 - moved });
    fireEvent.mouseUp(document);
    await flush();
    expect(shell.windowOps()).toEqual(ops);
  });
});

describe('minimising and expanding', () => {
  it('turns a 460 by 300 widget into a fixed pill and back to 460 by 300 with its minimum', async () => {
    localStorage.setItem(WIDGET_SIZE_KEY, '{"w":460,"h":300,"manualH":true}');
    shell = installWidgetShell({ height: 300 });
    const onExpand = vi.fn();
    const { result } = renderHook(() => useWidgetWindow(onExpand));
    await flush();
    expect(shell.windowOps()).toEqual(['set_max_size none', 'set_size 460x300', 'set_min_size 350x240']);
    shell.calls.length = 0;
    await act(() => result.current.minimize());
    expect(result.current.minimized).toBe(true);
    expect(result.current.bodyShown).toBe(false);
    expect(shell.windowOps()).toEqual(['set_min_size 180x50', 'set_max_size 180x50', 'set_size 180x50']);
    expect(result.current.panelCollapsed).toEqual({ opacity: 0, scale: 180 / 460 });
    shell.calls.length = 0;
    await act(() => result.current.expand());
    expect(onExpand).toHaveBeenCalledOnce();
    expect(result.current.minimized).toBe(false);
    expect(result.current.bodyShown).toBe(true);
    expect(result.current.isTransitioningRef.current).toBe(false);
    // Focusing is refused to the widget by the grant table; the expand still completes.
    expect(shell.windowOps()).toEqual(['set_max_size none', 'set_size 460x300', 'set_min_size 350x240', 'set_focus']);
  });

  it('a minimise superseded by an expand stops at its next check', async () => {
    shell = installWidgetShell();
    const { result } = renderHook(() => useWidgetWindow(() => {}));
    await flush();
    shell.calls.length = 0;
    await act(async () => {
      const m = result.current.minimize();
      const e = result.current.expand();
      await Promise.all([m, e]);
    });
    expect(result.current.minimized).toBe(false);
    expect(shell.windowOps()).not.toContain('set_size 180x50');
  });

  it.each([
    ['undoes a collapse to the minimum nobody made', false, ['set_size 460x300']],
    ['keeps it while the user is resizing', true, []],
  ])('the snap-back guard %s', async (_name, gesture, ops) => {
    vi.useFakeTimers();
    setAutoHeight(300);
    shell = installWidgetShell({ height: 300 });
    renderHook(() => useWidgetWindow(() => {}));
    await flush();
    await act(async () => vi.advanceTimersByTime(2_000));
    shell.resized(460, 300);
    shell.calls.length = 0;
    if (gesture) beginUserResize();
    shell.resized(350, 240);
    await flush();
    expect(shell.windowOps()).toEqual(ops);
  });

  it('ignores resize events of sizes no window has', async () => {
    vi.useFakeTimers();
    shell = installWidgetShell({ height: 300 });
    renderHook(() => useWidgetWindow(() => {}));
    await flush();
    await act(async () => vi.advanceTimersByTime(2_000));
    shell.resized(460, 300);
    shell.emit('window://resized', { width: 0, height: 0 });
    shell.emit('window://resized', { width: 1e9, height: 1e9 });
    shell.calls.length = 0;
    shell.resized(350, 240);
    await flush();
    expect(shell.windowOps()).toEqual(['set_size 460x300']);
  });
});
