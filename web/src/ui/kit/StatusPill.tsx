import type { ReactNode } from 'react';
import { Badge, factory, useProps, type BadgeProps, type Factory } from '@mantine/core';
import classes from './kit.module.css';

export interface StatusPillProps extends Omit<BadgeProps, 'children' | 'leftSection'> {
  label: ReactNode;
  /** Pulses the dot in opacity (a running state). */
  pulse?: boolean;
}

export type StatusPillFactory = Factory<{ props: StatusPillProps; ref: HTMLDivElement }>;

const defaultProps: Partial<StatusPillProps> = { pulse: false, variant: 'light' };

/** A coloured status label with a dot. Theme overrides go under components.StatusPill. */
export const StatusPill = factory<StatusPillFactory>((_props, ref) => {
  const { label, pulse, ...others } = useProps('StatusPill', defaultProps, _props);
  return (
    <Badge
      ref={ref}
      leftSection={<span className={classes.dot} data-pulse={pulse || undefined} data-testid="status-dot" />}
      {...others}
      size="md"
      radius="sm"
    >
      {label}
    </Badge>
  );
});
StatusPill.displayName = '@vantiro/ui/StatusPill';
