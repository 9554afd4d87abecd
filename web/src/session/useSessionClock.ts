// The top bar's elapsed time; ticks every second while the meeting runs, frozen at its end.
import { useEffect, useState } from 'react';
import { formatElapsed } from './clock';

export function useSessionClock(startedAt: string | null, endedAtMs: number | null): string {
  const [now, setNow] = useState(() => Date.now());
  const running = !!startedAt && !Number.isNaN(Date.parse(startedAt)) && endedAtMs === null;
  useEffect(() => {
    if (!running) return;
    setNow(Date.now());
    const id = setInterval(() => setNow(Date.now()), 1_000);
    return () => clearInterval(id);
  }, [running]);
  return formatElapsed(startedAt, endedAtMs ?? now);
}
