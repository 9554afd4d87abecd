// The top bar's elapsed time; ticks every second while the meeting runs, frozen at its end.
// It ticks with the page's looping looks, so that the clock and a pulse change in one update.
import { useEffect, useState } from 'react';
import { onTick } from '../ui/motion';
import { formatElapsed } from './clock';

export function useSessionClock(startedAt: string | null, endedAtMs: number | null): string {
  const [now, setNow] = useState(() => Date.now());
  const running = !!startedAt && !Number.isNaN(Date.parse(startedAt)) && endedAtMs === null;
  useEffect(() => {
    if (!running) return;
    setNow(Date.now());
    return onTick(() => setNow(Date.now()));
  }, [running]);
  return formatElapsed(startedAt, endedAtMs ?? now);
}
