// Pictures of the app's windows, as the display shows them or as the engine draws the page, and
// how far two pictures lie apart.
import { execFileSync } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { waitFor } from '../../lib/app.mjs';

/** The display's picture of `region` (the window "main" stands at the screen's origin here). */
export function windowPicture(file, { x = 0, y = 0, width, height }) {
  execFileSync('import', ['-window', 'root', '-crop', `${width}x${height}+${x}+${y}`, '+repage', file], { timeout: 10_000 });
  return file;
}

/**
 * The engine's picture of `region` of the page (WebDriver's screenshot, cropped): unlike the
 * display's, it holds no other window that a case running beside this one puts on top.
 */
export async function pagePicture(browser, file, { x = 0, y = 0, width, height }) {
  writeFileSync(file, Buffer.from(await browser.takeScreenshot(), 'base64'));
  execFileSync('convert', [file, '-crop', `${width}x${height}+${x}+${y}`, '+repage', file], { timeout: 10_000 });
  return file;
}

/** How many pixels of `a` and `b` have a channel more than `levels` (of 255) apart. */
export function pixelsApart(a, b, levels = 0) {
  const threshold = `${((levels + 0.5) * 100) / 255}%`;
  const out = execFileSync('convert', [a, b, '-compose', 'difference', '-composite', '-separate', '-evaluate-sequence', 'max', '-threshold', threshold, '-format', '%[fx:round(mean*w*h)]', 'info:'], {
    encoding: 'utf8',
    timeout: 10_000,
  });
  return Number(out);
}

/** The picture that `grab` (file -> file) takes once two in a row are the same, saved in `dir`. */
export async function stillPicture(dir, name, grab) {
  let last = null;
  return waitFor(
    async () => {
      const now = await grab(join(dir, `${name}-${Date.now()}.png`));
      const still = last !== null && pixelsApart(last, now) === 0;
      last = now;
      return still ? now : null;
    },
    { interval: 300, what: `the picture "${name}" to stand still` },
  );
}
