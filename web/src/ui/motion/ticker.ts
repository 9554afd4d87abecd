// One timer for every looping look of the page. Where the engine draws in software each change
// of the picture costs a whole rendering update, however small the change, and an engine-run
// animation also wakes the display loop each time it steps. So the pulses and the gradient
// border are not CSS animations: this ticker steps them, with the session clock, in one task,
// and what changes in one tick costs one update. Nothing runs while the page is hidden.

/** Set on the root element while the page is hidden: every CSS animation stands still. */
export const HIDDEN_ATTRIBUTE = 'data-vtr-hidden';
/** Set on each pulsing element in the dim half of the cycle (bright one second, dim the next). */
export const PULSE_DIM_ATTRIBUTE = 'data-vtr-dim';
/** Pulsing elements: the stylesheet dims them while they have `PULSE_DIM_ATTRIBUTE`. */
export const PULSING = '[data-pulse], .vtr-pulse';
/** Elements whose gradient border turns: the ticker sets their `--vtr-border-angle`. */
export const TURNING = '.vtr-gradient-border';

const SECOND_MS = 1000;
const BORDER_STEP_MS = 500;
/** One turn of the gradient border. */
export const BORDER_TURN_MS = 5500;

type Listener = () => void;

const listeners = new Set<Listener>();
let timer: ReturnType<typeof setTimeout> | null = null;
let installed = false;
let elapsed = 0; // the looks' own time, advanced by whole ticks

/** The border's angle after `ms` of the looks' time. */
export const borderAngle = (ms: number): string => `${(((ms % BORDER_TURN_MS) / BORDER_TURN_MS) * 360).toFixed(1)}deg`;

/** The pulses' phase after `ms` of the looks' time. */
export const pulseDim = (ms: number): boolean => Math.floor(ms / SECOND_MS) % 2 === 1;

function schedule(ms: number) {
  if (timer !== null) clearTimeout(timer);
  timer = setTimeout(tick, ms);
}

// While visible the ticker keeps a one-second beat, at which it finds the looks that appeared
// since; a beat that finds nothing to change changes nothing on the page.
function tick() {
  timer = null;
  if (document.visibilityState === 'hidden') return;
  const turning = document.querySelectorAll<HTMLElement>(TURNING);
  const period = turning.length > 0 ? BORDER_STEP_MS : SECOND_MS;
  elapsed += period;
  const dim = pulseDim(elapsed);
  for (const el of document.querySelectorAll(PULSING)) if (el.hasAttribute(PULSE_DIM_ATTRIBUTE) !== dim) el.toggleAttribute(PULSE_DIM_ATTRIBUTE, dim);
  const angle = borderAngle(elapsed);
  for (const el of turning) el.style.setProperty('--vtr-border-angle', angle);
  for (const listener of listeners) listener();
  schedule(period);
}

function onVisibilityChange() {
  const hidden = document.visibilityState === 'hidden';
  document.documentElement.toggleAttribute(HIDDEN_ATTRIBUTE, hidden);
  if (hidden) {
    if (timer !== null) clearTimeout(timer);
    timer = null;
  } else {
    // Catch up at once: the clock shows the right time the moment the page shows again.
    tick();
  }
}

/** Starts the ticker for this page (once; later calls only make sure it runs). */
export function installTicker(): void {
  if (typeof document === 'undefined') return;
  if (!installed) {
    installed = true;
    document.addEventListener('visibilitychange', onVisibilityChange);
    document.documentElement.toggleAttribute(HIDDEN_ATTRIBUTE, document.visibilityState === 'hidden');
  }
  if (timer === null && document.visibilityState !== 'hidden') schedule(SECOND_MS);
}

/** Calls `listener` at every tick while the page is visible; answers the unsubscribe. */
export function onTick(listener: Listener): () => void {
  listeners.add(listener);
  installTicker();
  return () => {
    listeners.delete(listener);
  };
}

/** Test hook: stops the ticker and forgets its listeners and time. */
export function resetTickerForTests(): void {
  if (timer !== null) clearTimeout(timer);
  timer = null;
  listeners.clear();
  elapsed = 0;
  if (installed) document.removeEventListener('visibilitychange', onVisibilityChange);
  installed = false;
  document.documentElement.removeAttribute(HIDDEN_ATTRIBUTE);
}
