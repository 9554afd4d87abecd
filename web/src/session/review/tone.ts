// Tones of the review's sections and rows.
export type Tone = 'do' | 'risk' | 'neutral';
export type Density = 'default' | 'compact';

export function toneDotColor(tone: Tone): string {
  if (tone === 'do') return 'var(--mantine-color-teal-filled)';
  if (tone === 'risk') return 'var(--mantine-color-red-filled)';
  return 'var(--mantine-color-dimmed)';
}

export function toneTextColor(tone: Tone): string {
  if (tone === 'do') return 'var(--mantine-color-teal-text)';
  if (tone === 'risk') return 'var(--mantine-color-red-text)';
  return 'var(--mantine-color-dimmed)';
}
