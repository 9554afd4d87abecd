// Presentational pieces shared by the review, the summary and the live coaching panel.
import type { CSSProperties, ElementType, ReactNode } from 'react';
import { FileQuestion } from 'lucide-react';
import { twoDigits } from '../clock';
import { toneDotColor, type Density, type Tone } from './tone';
import './review.css';

const MONO = 'var(--mantine-font-family-monospace)';
const BORDER = 'var(--mantine-color-default-border)';

export function SectionHeading({ children, component = 'h3' }: { children: ReactNode; component?: ElementType }) {
  const Tag = component;
  return (
    <Tag
      style={{
        fontFamily: MONO,
        fontWeight: 700,
        textTransform: 'uppercase',
        letterSpacing: '0.09em',
        fontSize: 'var(--mantine-font-size-label, 12.5px)',
        lineHeight: 1,
        margin: 0,
      }}
    >
      {children}
    </Tag>
  );
}

export function MicroLabel({ children, style }: { children: ReactNode; style?: CSSProperties }) {
  return (
    <span
      style={{
        fontFamily: MONO,
        fontWeight: 600,
        textTransform: 'uppercase',
        letterSpacing: '0.1em',
        color: 'var(--mantine-color-dimmed)',
        fontSize: 'var(--mantine-font-size-micro, 11.5px)',
        lineHeight: 1,
        ...style,
      }}
    >
      {children}
    </span>
  );
}

export function ReviewSection(props: { tone: Tone; id?: string; label: string; density?: Density; children?: ReactNode }) {
  const { tone, id, label, density = 'default', children } = props;
  const block = density === 'compact' ? 20 : 26;
  return (
    <section
      id={id}
      aria-label={label}
      className={tone === 'do' ? 'vtr-section-do' : undefined}
      style={{ borderBottom: `1px solid ${BORDER}`, padding: `${block}px 24px` }}
    >
      {children}
    </section>
  );
}

export function ToneDot({ tone, size = 5 }: { tone: Tone; size?: number }) {
  return (
    <span
      aria-hidden="true"
      data-tone={tone}
      style={{ width: size, height: size, borderRadius: '50%', background: toneDotColor(tone), flex: 'none', display: 'inline-block' }}
    />
  );
}

export function SectionHeader(props: { label: ReactNode; tone: Tone; count: number | null; density?: Density; trailing?: ReactNode }) {
  const { label, tone, count, density = 'default', trailing } = props;
  return (
    <div
      style={{ display: 'flex', flexWrap: 'wrap', alignItems: 'center', gap: 11, marginBottom: density === 'compact' ? 12 : 14 }}
    >
      <ToneDot tone={tone} />
      <SectionHeading>{label}</SectionHeading>
      {count !== null && (
        <span
          data-testid="section-count"
          style={{ fontFamily: MONO, color: 'var(--mantine-color-dimmed)', fontSize: 'var(--mantine-font-size-label, 12.5px)' }}
        >
          {twoDigits(count)}
        </span>
      )}
      <span style={{ flex: 1, minWidth: 24, height: 1, background: BORDER }} />
      {trailing}
    </div>
  );
}

export function NumberedRow({ index, children }: { index: number; children?: ReactNode }) {
  return (
    <div
      className="vtr-numbered-row"
      style={{
        display: 'flex',
        gap: 13,
        padding: '11px 0',
        borderBottom: `1px solid color-mix(in srgb, ${BORDER} 45%, transparent)`,
      }}
    >
      <span
        aria-hidden="true"
        style={{
          fontFamily: MONO,
          fontWeight: 600,
          color: 'var(--mantine-color-dimmed)',
          fontSize: 'var(--mantine-font-size-micro, 11.5px)',
          opacity: 0.7,
          width: 18,
          paddingTop: 3,
          flex: 'none',
        }}
      >
        {twoDigits(index + 1)}
      </span>
      <div style={{ display: 'flex', flexDirection: 'column', gap: 6, minWidth: 0, flex: 1 }}>{children}</div>
    </div>
  );
}

export function NumberedText({ index, text, tone }: { index: number; text: string; tone: Tone }) {
  return (
    <NumberedRow index={index}>
      <span
        style={{
          fontSize: 'var(--mantine-font-size-md)',
          lineHeight: 1.5,
          maxWidth: '78ch',
          textWrap: 'pretty',
          color: tone === 'do' ? 'var(--mantine-color-text)' : 'color-mix(in srgb, var(--mantine-color-text) 82%, transparent)',
        }}
      >
        {text}
      </span>
    </NumberedRow>
  );
}

export function EmptyStatePanel({ title, reason, children }: { title: ReactNode; reason: ReactNode; children?: ReactNode }) {
  return (
    <div
      style={{
        height: '100%',
        display: 'flex',
        alignItems: 'center',
        justifyContent: 'center',
        padding: 'var(--mantine-spacing-xl)',
      }}
    >
      <div
        style={{
          display: 'flex',
          flexDirection: 'column',
          alignItems: 'center',
          gap: 'var(--mantine-spacing-md)',
          maxWidth: 460,
          textAlign: 'center',
        }}
      >
        {children}
        <span
          data-testid="empty-state-icon"
          style={{
            width: 44,
            height: 44,
            borderRadius: '50%',
            display: 'flex',
            alignItems: 'center',
            justifyContent: 'center',
            background: 'var(--mantine-color-gray-light)',
            color: 'var(--mantine-color-dimmed)',
          }}
        >
          <FileQuestion size={22} strokeWidth={1.75} />
        </span>
        <div style={{ display: 'flex', flexDirection: 'column', gap: 4 }}>
          <div style={{ fontWeight: 600 }}>{title}</div>
          <div style={{ fontSize: 'var(--mantine-font-size-sm)', color: 'var(--mantine-color-dimmed)' }}>{reason}</div>
        </div>
      </div>
    </div>
  );
}

/** Props that give a button the compact chip look. */
export function chipButtonProps(active = false): { className: string; 'data-active': boolean } {
  return { className: 'vtr-chip', 'data-active': active };
}
