// The tip card's navigation over the auto tips (oldest first).
import { useCallback, useRef, useState } from 'react';
import { focusTipIndex, nextTip, prevTip, tipPosition, type TipChoice } from '../tipNavigator';
import type { AutoTip } from '../tips';

export function useTipNavigator(tips: readonly AutoTip[]) {
  const [choice, setChoice] = useState<TipChoice>(null);
  // The actions stay the same across renders; they read the latest list.
  const latest = useRef(tips);
  latest.current = tips;
  const p = tipPosition(tips.length, choice);
  const goPrev = useCallback(() => setChoice((c) => prevTip(latest.current.length, c)), []);
  const goNext = useCallback(() => setChoice((c) => nextTip(latest.current.length, c)), []);
  const focusTip = useCallback(
    (id: string) => setChoice((c) => focusTipIndex(latest.current.map((t) => t.id), c, id)),
    [],
  );
  return {
    current: p.index >= 0 ? tips[p.index] : null,
    position: p.position,
    total: p.total,
    isLatest: p.isLatest,
    canGoPrev: p.canGoPrev,
    canGoNext: p.canGoNext,
    goPrev,
    goNext,
    focusTip,
  };
}
