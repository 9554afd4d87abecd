// The user's avatar, inside a ring of the remaining meeting minutes when there are credits.
import { Avatar, RingProgress } from '@mantine/core';
import { creditsRingColor, creditsRingValue, type CreditsInfo } from './usage';

export function CreditsRing(props: { initials: string; credits: CreditsInfo | null; ringSize: number; avatarSize: number; thickness?: number }) {
  const { initials, credits, ringSize, avatarSize, thickness = 3 } = props;
  const avatar = (
    <Avatar size={avatarSize} radius="xl" color="teal" variant="light">
      {initials}
    </Avatar>
  );
  if (!credits) return avatar;
  return (
    <RingProgress
      size={ringSize}
      thickness={thickness}
      roundCaps
      sections={[{ value: creditsRingValue(credits), color: creditsRingColor(credits) }]}
      label={<div style={{ display: 'flex', justifyContent: 'center' }}>{avatar}</div>}
      data-testid="credits-ring"
      data-ring-color={creditsRingColor(credits)}
      data-ring-value={Math.round(creditsRingValue(credits))}
    />
  );
}
