// Drives the review's <audio>/<video> element: playhead, play state, seek and toggle.
import { useCallback, useRef, useState } from 'react';
import { PLAYHEAD_STEP_MS } from './model';

export interface ReviewMedia {
  attach: (element: HTMLMediaElement | null) => void;
  currentMs: number;
  playing: boolean;
  ready: boolean;
  seek: (ms: number) => void;
  togglePlay: () => void;
}

export function useReviewMedia(): ReviewMedia {
  const [currentMs, setCurrentMs] = useState(0);
  const [playing, setPlaying] = useState(false);
  const [ready, setReady] = useState(false);
  const element = useRef<HTMLMediaElement | null>(null);
  const detach = useRef<(() => void) | null>(null);
  const lastReported = useRef(0);

  const attach = useCallback((el: HTMLMediaElement | null) => {
    detach.current?.();
    detach.current = null;
    element.current = el;
    if (!el) {
      setReady(false);
      setPlaying(false);
      setCurrentMs(0);
      lastReported.current = 0;
      return;
    }
    const now = () => Math.round(el.currentTime * 1000) || 0;
    const report = (ms: number) => {
      lastReported.current = ms;
      setCurrentMs(ms);
    };
    const onTime = () => {
      const ms = now();
      if (Math.abs(ms - lastReported.current) >= PLAYHEAD_STEP_MS) report(ms);
    };
    const onSeek = () => report(now());
    const onPlay = () => setPlaying(true);
    const onPause = () => setPlaying(false);
    const listeners: [string, () => void][] = [
      ['timeupdate', onTime],
      ['seeking', onSeek],
      ['seeked', onSeek],
      ['play', onPlay],
      ['playing', onPlay],
      ['pause', onPause],
      ['ended', onPause],
    ];
    for (const [name, fn] of listeners) el.addEventListener(name, fn);
    detach.current = () => {
      for (const [name, fn] of listeners) el.removeEventListener(name, fn);
    };
    report(now());
    setPlaying(!el.paused);
    setReady(true);
  }, []);

  const seek = useCallback((ms: number) => {
    const el = element.current;
    if (el) el.currentTime = Math.max(0, ms / 1000);
  }, []);

  const togglePlay = useCallback(() => {
    const el = element.current;
    if (!el) return;
    if (el.paused) el.play()?.catch(() => undefined);
    else el.pause();
  }, []);

  return { attach, currentMs, playing, ready, seek, togglePlay };
}
