import { forwardRef, useId } from 'react';
import { Box, type MantineLoaderComponent } from '@mantine/core';
import classes from './loaders.module.css';

const CENTER = 37;
const ARC_RADIUS = 34;

// Each drawing gets its own gradient and filter ids, so a page with loaders of different
// colours (a white one in a gradient button beside a violet one) draws each correctly.
function useDrawingIds() {
  const suffix = useId().replace(/[^a-zA-Z0-9_-]/g, '');
  return { core: `vntCore${suffix}`, glow: `vntGlow${suffix}` };
}

function BobbingCore(props: { fill: string; filter?: string; opacity?: number }) {
  return (
    <g className={classes.bob}>
      <circle cx={CENTER} cy={CENTER} r={15} style={{ fill: props.fill }} filter={props.filter} opacity={props.opacity} />
    </g>
  );
}

/** Two-colour loader: pulse ring, track, two turning arcs and a glowing core. */
export const SpinnerLoader: MantineLoaderComponent = forwardRef(function SpinnerLoader(
  { className, style, ...others },
  ref,
) {
  const ids = useDrawingIds();
  return (
    <Box
      component="svg"
      ref={ref}
      viewBox="0 0 74 74"
      role="img"
      aria-label="Loading"
      className={className}
      style={{ width: 'var(--loader-size)', height: 'var(--loader-size)', display: 'block', ...style }}
      {...others}
    >
      <defs>
        <linearGradient id={ids.core} x1="0" y1="0" x2="1" y2="1">
          <stop offset="0%" style={{ stopColor: 'var(--vnt-spinner-from, #9b6bf0)' }} />
          <stop offset="100%" style={{ stopColor: 'var(--vnt-spinner-to, #5ad4ee)' }} />
        </linearGradient>
        <filter id={ids.glow} x="-60%" y="-60%" width="220%" height="220%">
          <feGaussianBlur stdDeviation="4" />
        </filter>
      </defs>
      <circle
        className={classes.ring}
        cx={CENTER}
        cy={CENTER}
        r={20}
        fill="none"
        strokeWidth={2}
        style={{ stroke: 'var(--vnt-spinner-to, #5ad4ee)' }}
        opacity={0.4}
      />
      <circle cx={CENTER} cy={CENTER} r={ARC_RADIUS} fill="none" stroke="#ffffff" strokeOpacity={0.12} strokeWidth={2.5} />
      <g className={classes.spin}>
        <circle
          cx={CENTER}
          cy={CENTER}
          r={ARC_RADIUS}
          fill="none"
          strokeWidth={2.5}
          strokeDasharray="53 161"
          transform={`rotate(-90 ${CENTER} ${CENTER})`}
          style={{ stroke: 'var(--vnt-spinner-to, #5ad4ee)' }}
        />
        <circle
          cx={CENTER}
          cy={CENTER}
          r={ARC_RADIUS}
          fill="none"
          strokeWidth={2.5}
          strokeDasharray="53 161"
          strokeDashoffset={-53}
          transform={`rotate(-90 ${CENTER} ${CENTER})`}
          style={{ stroke: 'var(--vnt-spinner-from, #9b6bf0)' }}
        />
      </g>
      <BobbingCore fill={`url(#${ids.core})`} filter={`url(#${ids.glow})`} opacity={0.85} />
      <BobbingCore fill={`url(#${ids.core})`} />
    </Box>
  );
});

/** One-colour loader in the kit's loader colour. */
export const SpinnerMonoLoader: MantineLoaderComponent = forwardRef(function SpinnerMonoLoader(
  { className, style, ...others },
  ref,
) {
  return (
    <Box
      component="svg"
      ref={ref}
      viewBox="0 0 74 74"
      role="img"
      aria-label="Loading"
      className={className}
      style={{ width: 'var(--loader-size)', height: 'var(--loader-size)', display: 'block', ...style }}
      {...others}
    >
      <circle
        cx={CENTER}
        cy={CENTER}
        r={ARC_RADIUS}
        fill="none"
        strokeWidth={2.5}
        style={{ stroke: 'var(--loader-color)' }}
        strokeOpacity={0.25}
      />
      <g className={classes.spin}>
        <circle
          cx={CENTER}
          cy={CENTER}
          r={ARC_RADIUS}
          fill="none"
          strokeWidth={2.5}
          strokeLinecap="round"
          strokeDasharray="53 161"
          transform={`rotate(-90 ${CENTER} ${CENTER})`}
          style={{ stroke: 'var(--loader-color)' }}
        />
      </g>
      <BobbingCore fill="var(--loader-color)" />
    </Box>
  );
});
