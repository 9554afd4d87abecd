// Support of the widget's cases: a private X display with a window manager (openbox) and a
// compositing manager (xcompmgr) over a gradient desktop, a signed-in app on it, and what the
// cases look at: X geometry, the screen's pixels, real pointer drags, the widget's WebDriver
// window.
import { execFileSync, spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { ARTIFACTS, endProcesses, waitFor, within } from '../../lib/app.mjs';
import { BROWSER, clickSignIn, launch, newUser, privateBus, service, useService, waitForPath } from './signin.mjs';

export const MEETING = 'evt-live-1';
export const SECOND = 'evt-joined';
export const BACKGROUND = ['#1f4e79', '#7a2e5c'];
export const SHOTS = join(ARTIFACTS, 'widget');
/** The work area ends here (a bottom margin, as a panel would leave). */
export const WORK_AREA_BOTTOM = 400;
// The service stand-in's answers (tools/service/routes/meetings.mjs), any of which may come.
/** Two "r,g,b" colours within `by` per channel. */
export const near = (a, b, by = 8) => {
  const [pa, pb] = [a, b].map((c) => c.split(',').map(Number));
  return pa.length === 3 && pb.length === 3 && pa.every((v, i) => Math.abs(v - pb[i]) <= by);
};
export const ANSWERS = ['Acknowledge the concern', 'What would have to be true', 'Summarise the value you heard'];
/** A private X display with openbox, xcompmgr and a gradient desktop; ended with the test. */
export async function composedDisplay(t) {
  const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1280x800x24', '-nolisten', 'tcp'], {
    stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
  });
  const pids = [xvfb.pid];
  t.after(() => endProcesses(pids.reverse()));
  const number = await within(
    10_000,
    new Promise((resolve, reject) => {
      let out = '';
      xvfb.stdio[3].on('data', (d) => {
        out += d;
        if (out.includes('\n')) resolve(out.trim());
      });
      xvfb.once('exit', () => reject(new Error('Xvfb ended')));
    }),
    'the private display',
  );
  const env = { ...process.env, DISPLAY: `:${number}` };
  const x = (cmd, args) => execFileSync(cmd, args, { env, encoding: 'utf8', timeout: 10_000 });
  // The work area ends 400 px from the top (a bottom margin, as a panel would leave), and
  // window edges do not resist the pointer.
  const dir = mkdtempSync(join(tmpdir(), 'vantiro-openbox-'));
  t.after(() => rmSync(dir, { recursive: true, force: true }));
  const rc = join(dir, 'rc.xml');
  writeFileSync(
    rc,
    `<?xml version="1.0"?><openbox_config xmlns="http://openbox.org/3.4/rc">
<resistance><strength>0</strength><screen_edge_strength>0</screen_edge_strength></resistance>
<margins><top>0</top><bottom>${800 - WORK_AREA_BOTTOM}</bottom><left>0</left><right>0</right></margins>
</openbox_config>`,
  );
  pids.push(spawn('openbox', ['--sm-disable', '--config-file', rc], { env, stdio: 'ignore' }).pid);
  await waitFor(() => x('xprop', ['-root', '_NET_SUPPORTING_WM_CHECK']).includes('window id'), { what: 'openbox' });
  pids.push(spawn('xcompmgr', [], { env, stdio: 'ignore' }).pid);
  // The desktop: set once the compositing manager runs, which paints the root's pixmap.
  await waitFor(() => {
    x('hsetroot', ['-add', BACKGROUND[0], '-add', BACKGROUND[1], '-gradient', '135']);
    return x('xprop', ['-root', '_XROOTPMAP_ID']).includes('pixmap');
  }, { what: 'the desktop background' });
  return { display: env.DISPLAY, x };
}

/**
 * A signed-in app on a composed display, "main" moved aside so that the widget floats over the
 * desktop, and the meeting's stream playing at four times its pace (no end during a case).
 * The file that uses it ends the service stand-in it may have started (`after(stopService)`).
 */
export async function widgetApp(t, { script = { chunks: 400, speed: 4 } } = {}) {
  const { display, x } = await composedDisplay(t);
  await useService();
  await service('/__test/meeting-script', { calendarEventId: MEETING, ...script });
  const user = await newUser({ firstName: 'Dana', lastName: 'Reyes' });
  const bus = await privateBus(t);
  const app = await launch(t, { ...bus.env, BROWSER, VANTIRO_E2E_SIGN_IN_AS: user.userId, DISPLAY: display });
  const { browser } = app;
  await waitForPath(browser, '/auth', 30_000);
  await clickSignIn(browser);
  await waitForPath(browser, '/sessions', 30_000);
  const mainHandle = await browser.getWindowHandle();

  const mainId = x('xprop', ['-root', '_NET_ACTIVE_WINDOW']).match(/# (0x[0-9a-f]+)/)[1];
  x('xdotool', ['windowmove', '--sync', mainId, '720', '0']);
  let widgetHandle = null;

  const geometry = (id) => {
    const info = x('xwininfo', ['-id', id]);
    const num = (label) => Number(new RegExp(`${label}:\\s+(-?\\d+)`).exec(info)?.[1]);
    return { x: num('Absolute upper-left X'), y: num('Absolute upper-left Y'), width: num('Width'), height: num('Height'), depth: num('Depth') };
  };
  // The app's mapped top-level windows with an empty title: the widget.
  const widgetWindows = () => {
    let ids = '';
    try {
      ids = x('xdotool', ['search', '--onlyvisible', '--pid', String(app.pid())]);
    } catch {
      return []; // none yet
    }
    return ids
      .split('\n')
      .filter(Boolean)
      .filter((w) => {
        const props = x('xprop', ['-id', w, '_NET_WM_NAME', 'WM_STATE']);
        // A managed client (WM_STATE set by the window manager) that is not "main".
        return /WM_STATE\(WM_STATE\)/.test(props) && !/_NET_WM_NAME\(UTF8_STRING\) = "Vantiro"/.test(props);
      });
  };
  // The screen as the compositing manager painted it: the root window's own pixels. Reading
  // the windows below it one by one (ImageMagick's default, "descend") would take the widget's
  // 32-bit pixels without their alpha, so that its see-through parts would read black.
  const grab = (crop, out) => x('import', ['-window', 'root', '+descend', '-crop', crop, '+repage', out]);
  const pixel = (px, py) => {
    const m = /\((\d+),(\d+),(\d+)/.exec(grab(`1x1+${px}+${py}`, 'txt:-'));
    return m ? m.slice(1, 4).join(',') : '';
  };
  const shoot = (name, g, margin = 48) => {
    mkdirSync(SHOTS, { recursive: true });
    const file = join(SHOTS, `${name}.png`);
    grab(`${g.width + 2 * margin}x${g.height + 2 * margin}+${g.x - margin}+${g.y - margin}`, file);
    return file;
  };
  const pointerDrag = (from, by) => {
    x('xdotool', ['mousemove', '--sync', String(from.x), String(from.y), 'mousedown', '1']);
    for (let i = 1; i <= 10; i++)
      x('xdotool', ['mousemove', '--sync', String(from.x + Math.round((by.x * i) / 10)), String(from.y + Math.round((by.y * i) / 10))]);
    x('xdotool', ['mouseup', '1']);
  };
  const inWidget = async (fn) => {
    await browser.switchToWindow(widgetHandle);
    try {
      return await fn();
    } finally {
      await browser.switchToWindow(mainHandle);
    }
  };
  // A click on the enabled button that matches `selector` and holds `text`, in the current
  // window's page. WebDriver's own clicks do not reach a widget window opened again after a
  // close (they go to the closed one's page), so the cases click through the page.
  const clickButton = (selector, text = '') =>
    waitFor(
      () =>
        browser.execute(
          (sel, label) => {
            const button = [...document.querySelectorAll(sel)].find((b) => b.textContent.includes(label) && !b.disabled && !b.hasAttribute('data-disabled'));
            button?.click();
            return !!button;
          },
          selector,
          text,
        ),
      { ms: 20_000, what: `the button ${selector} ${text}` },
    );
  const openFromMeetings = async (title) => {
    await waitFor(
      () =>
        browser.execute((t) => {
          const row = [...document.querySelectorAll('tr')].find((tr) => tr.textContent.includes(t));
          const button = row?.querySelector('button[aria-label="Open in floating widget"]');
          if (!button || button.disabled || button.hasAttribute('data-loading')) return false;
          button.click();
          return true;
        }, title),
      { ms: 20_000, what: `the widget button of ${title}` },
    );
  };
  // The WebDriver handle of the widget's page on `meeting`; the handles of closed widgets are
  // not taken again.
  const closedHandles = new Set();
  const widgetPageHandle = async (meeting) => {
    let found = null;
    let seen = [];
    await waitFor(
      async () => {
        seen = [];
        for (const handle of await browser.getWindowHandles()) {
          if (handle === mainHandle || closedHandles.has(handle)) continue;
          await browser.switchToWindow(handle);
          // From the page: WebDriver's own URL of a widget opened again after a close is stale.
          const url = await browser.execute(() => location.href).catch(() => '');
          seen.push(`${handle} ${url}`);
          if (url.endsWith(`/widget/${meeting}`)) found = handle;
        }
        await browser.switchToWindow(mainHandle);
        return found !== null;
      },
      { ms: 20_000, what: `the widget page of ${meeting}` },
    ).catch((e) => {
      throw new Error(`${e.message}; pages: ${seen.join(', ') || 'none'}`);
    });
    return found;
  };
  // How many of the coach's answers the widget shows (in the widget's window).
  const answersShown = () =>
    browser.execute((answers) => answers.reduce((n, a) => n + document.body.innerText.split(a).length - 1, 0), ANSWERS);
  const storedSize = () => browser.execute(() => JSON.parse(localStorage.getItem('widget-expanded-size') ?? 'null'));
  // The record the widget reads when it opens (local storage is shared by both windows).
  const storeSize = (text) => browser.execute((v) => localStorage.setItem('widget-expanded-size', v), text);

  // The close button ends the window that WebDriver is in: its reply may be "no such window".
  const closeWidget = async () => {
    await inWidget(async () => {
      await waitFor(() => browser.execute(() => !!document.querySelector('button[aria-label="Close"]')), { what: 'the close button' });
      await browser.execute(() => document.querySelector('button[aria-label="Close"]').click()).catch(() => {});
    });
    await waitFor(() => widgetWindows().length === 0, { what: 'the widget closed' });
    closedHandles.add(widgetHandle);
  };
  const openWidget = async (title, meeting) => {
    await openFromMeetings(title);
    const [id] = await waitFor(() => (widgetWindows().length === 1 ? widgetWindows() : null), { ms: 30_000, what: 'the widget window' });
    widgetHandle = await widgetPageHandle(meeting);
    return id;
  };
  return { app, browser, x, mainHandle, clickButton, geometry, widgetWindows, pixel, shoot, pointerDrag, inWidget, openFromMeetings, openWidget, closeWidget, widgetPageHandle, answersShown, storedSize, storeSize, setWidgetHandle: (h) => (widgetHandle = h) };
}
