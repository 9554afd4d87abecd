// Test support of the widget: a fake shell whose window keeps a size, a position, a
// scale factor and a monitor, and answers the window operations the widget uses.
import { installFakeShell, type FakeCommand, type FakeShell } from './fakeShell';

export interface FakeWindow {
  /** Logical. */
  width: number;
  height: number;
  x: number;
  y: number;
  scale: number;
  workArea: { x: number; y: number; width: number; height: number } | null;
  min: { width: number; height: number } | null;
  max: { width: number; height: number } | null;
}

export interface WidgetShell extends FakeShell {
  win: FakeWindow;
  /** The window operations in order, as "name args". */
  windowOps(): string[];
  /** The shell's resize event for a logical size (sent physical). */
  resized(width: number, height: number): void;
}

const logical = (value: unknown) => (value as { Logical: { width: number; height: number; x: number; y: number } }).Logical;

export function installWidgetShell(win: Partial<FakeWindow> = {}, commands: Record<string, FakeCommand> = {}) {
  const w: FakeWindow = {
    width: 460,
    height: 240,
    x: 40,
    y: 40,
    scale: 1,
    workArea: { x: 0, y: 0, width: 1280, height: 800 },
    min: null,
    max: null,
    ...win,
  };
  const phys = (v: number) => Math.round(v * w.scale);
  const shell = installFakeShell({
    label: 'widget',
    commands: {
      'plugin:window|scale_factor': () => w.scale,
      'plugin:window|inner_size': () => ({ width: phys(w.width), height: phys(w.height) }),
      'plugin:window|outer_position': () => ({ x: phys(w.x), y: phys(w.y) }),
      'plugin:window|current_monitor': () =>
        w.workArea && {
          name: 'fake',
          position: { x: 0, y: 0 },
          size: { width: 1280, height: 800 },
          workArea: {
            position: { x: phys(w.workArea.x), y: phys(w.workArea.y) },
            size: { width: phys(w.workArea.width), height: phys(w.workArea.height) },
          },
          scaleFactor: w.scale,
        },
      'plugin:window|set_size': (a) => {
        const s = logical(a.value);
        w.width = s.width;
        w.height = s.height;
        return null;
      },
      'plugin:window|set_position': (a) => {
        const p = logical(a.value);
        w.x = p.x;
        w.y = p.y;
        return null;
      },
      'plugin:window|set_min_size': (a) => {
        w.min = a.value ? logical(a.value) : null;
        return null;
      },
      'plugin:window|set_max_size': (a) => {
        w.max = a.value ? logical(a.value) : null;
        return null;
      },
      'plugin:window|start_dragging': () => null,
      'plugin:window|start_resize_dragging': () => null,
      'plugin:window|close': () => null,
      'plugin:window|set_focus': () => {
        throw 'Command plugin:window|set_focus not allowed by ACL';
      },
      ...commands,
    },
  }) as WidgetShell;
  shell.win = w;
  shell.windowOps = () =>
    shell.calls
      .filter((c) => c.cmd.startsWith('plugin:window|set_') || c.cmd.startsWith('plugin:window|start_'))
      .map((c) => {
        const name = c.cmd.slice('plugin:window|'.length);
        const v = c.args.value as Record<string, Record<string, number>> | string | null | undefined;
        if (v === undefined) return name;
        if (v === null) return `${name} none`;
        if (typeof v === 'string') return `${name} ${v}`;
        const inner = v.Logical;
        if (!inner) return `${name} ${JSON.stringify(v)}`;
        return 'width' in inner ? `${name} ${inner.width}x${inner.height}` : `${name} ${inner.x},${inner.y}`;
      });
  shell.resized = (width, height) => shell.emit('window://resized', { width: phys(width), height: phys(height) });
  return shell;
}
