// The page's looping looks, stepped by one timer.
export { HIDDEN_ATTRIBUTE, PULSE_DIM_ATTRIBUTE, installTicker, onTick } from './ticker';
