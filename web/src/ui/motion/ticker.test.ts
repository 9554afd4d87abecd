import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { HIDDEN_ATTRIBUTE, PULSE_DIM_ATTRIBUTE, installTicker, onTick, resetTickerForTests } from './ticker';

let visibility: DocumentVisibilityState = 'visible';

function setVisibility(state: DocumentVisibilityState) {
  visibility = state;
  document.dispatchEvent(new Event('visibilitychange'));
}

beforeEach(() => {
  vi.useFakeTimers();
  visibility = 'visible';
  Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => visibility });
  document.body.innerHTML = `
    <span id="dot" data-pulse></span>
    <svg><g id="icon" class="vtr-pulse"></g></svg>
    <span id="still"></span>`;
});

afterEach(() => {
  resetTickerForTests();
  document.body.innerHTML = '';
  vi.useRealTimers();
});

const dim = (id: string) => document.getElementById(id)!.hasAttribute(PULSE_DIM_ATTRIBUTE);

describe('the ticker', () => {
  it('flips every pulse together once a second and ticks its listeners in the same task', () => {
    const seen: boolean[] = [];
    onTick(() => seen.push(dim('dot')));
    installTicker();
    const phases: boolean[][] = [];
    for (let i = 0; i < 4; i++) {
      vi.advanceTimersByTime(1000);
      phases.push([dim('dot'), dim('icon'), dim('still')]);
    }
    expect(phases).toEqual([
      [true, true, false],
      [false, false, false],
      [true, true, false],
      [false, false, false],
    ]);
    // The listener saw each tick's new phase: clock and pulse change in one update.
    expect(seen).toEqual([true, false, true, false]);
  });

  it('turns a gradient border in half-second steps, once in 5.5 s, with the pulses still a second each', () => {
    const box = document.createElement('div');
    box.className = 'vtr-gradient-border';
    document.body.append(box);
    installTicker();
    vi.advanceTimersByTime(1000); // the first beat finds the border; half-second steps from then on
    const angles: string[] = [];
    const pulses: boolean[] = [];
    for (let i = 0; i < 11; i++) {
      vi.advanceTimersByTime(500);
      angles.push(box.style.getPropertyValue('--vtr-border-angle'));
      pulses.push(dim('dot'));
    }
    expect(new Set(angles).size).toBe(11);
    expect(angles.map((a) => Number.parseFloat(a))).toEqual(angles.map((_, i) => Number((((((i + 2) * 500) % 5500) / 5500) * 360).toFixed(1))));
    // Each pulse phase lasts two half-second ticks.
    expect(pulses.slice(0, 4)).toEqual([true, true, false, false]);

    box.remove();
    const ticks = vi.fn();
    onTick(ticks);
    vi.advanceTimersByTime(500); // the tick already scheduled finds no border
    vi.advanceTimersByTime(2000);
    expect(ticks).toHaveBeenCalledTimes(3); // back to one a second
  });

  it('stands still while the page is hidden and catches up the moment it shows', () => {
    const ticks = vi.fn();
    onTick(ticks);
    vi.advanceTimersByTime(1000);
    expect(ticks).toHaveBeenCalledTimes(1);

    setVisibility('hidden');
    expect(document.documentElement.hasAttribute(HIDDEN_ATTRIBUTE)).toBe(true);
    vi.advanceTimersByTime(60_000);
    expect(ticks).toHaveBeenCalledTimes(1);
    expect(vi.getTimerCount()).toBe(0);

    setVisibility('visible');
    expect(document.documentElement.hasAttribute(HIDDEN_ATTRIBUTE)).toBe(false);
    expect(ticks).toHaveBeenCalledTimes(2);
    vi.advanceTimersByTime(1000);
    expect(ticks).toHaveBeenCalledTimes(3);
  });

  it('stops calling a listener once unsubscribed', () => {
    const ticks = vi.fn();
    const off = onTick(ticks);
    vi.advanceTimersByTime(1000);
    off();
    vi.advanceTimersByTime(3000);
    expect(ticks).toHaveBeenCalledTimes(1);
  });
});
