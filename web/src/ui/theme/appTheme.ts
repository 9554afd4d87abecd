import {
  createTheme,
  DEFAULT_THEME,
  Loader,
  rem,
  type ButtonFactory,
  type CardFactory,
  type ChipFactory,
  type DrawerFactory,
  type ExtendComponent,
  type FactoryPayload,
  type InputFactory,
  type LoaderFactory,
  type LoadingOverlayFactory,
  type MantineColorsTuple,
  type MantineThemeComponent,
  type MenuFactory,
  type ModalFactory,
  type NotificationFactory,
  type PaperFactory,
  type PopoverFactory,
  type SegmentedControlFactory,
  type SwitchFactory,
  type TableFactory,
  type ThemeIconFactory,
} from '@mantine/core';
import { chipLabelClass } from './chipClasses';
import { SpinnerLoader, SpinnerMonoLoader } from './loaders';
import classes from './theme.module.css';

/** Motion constants of the component defaults. */
export const motion = {
  easing: 'cubic-bezier(0.25, 0.46, 0.45, 0.94)',
  fast: '220ms',
  card: '320ms',
  hoverLift: 'translateY(-1px)',
} as const;

export const FONT_FAMILY =
  'var(--font-poppins), var(--font-noto-sans-devanagari), var(--font-hind), -apple-system, BlinkMacSystemFont, Segoe UI, Helvetica, Arial, sans-serif';

const FONT_FAMILY_MONOSPACE =
  'ui-monospace, SFMono-Regular, Menlo, Monaco, Consolas, "Liberation Mono", "Courier New", monospace';

const palette = (...shades: string[]) => shades as unknown as MantineColorsTuple;

export const palettes = {
  gray: palette('#f9fafb', '#f3f4f6', '#e5e7eb', '#d1d5db', '#9ca3af', '#6b7280', '#4b5563', '#374151', '#1f2937', '#111827'),
  // Not monotonic on purpose: the kit takes the dark scheme's surfaces from fixed shades.
  dark: palette('#f2f3f5', '#e6e8eb', '#d1d4d9', '#b8bcc3', '#273249', '#868d9b', '#0F192E', '#071022', '#3b475f', '#1a202c'),
  primary: palette('#eef3fe', '#d9e5fc', '#b4caf9', '#8caef5', '#6f99f1', '#5c8bef', '#5283ed', '#3f6ad6', '#3256ac', '#274785'),
  practice: palette('#f0f9ff', '#e3f3ff', '#c5e6ff', '#b9f2ff', '#93c5fd', '#60a5fa', '#0ea5e9', '#0284c7', '#0369a1', '#0c4a6e'),
  inspiration: palette('#ecfdf5', '#d1fae5', '#a7f3d0', '#6ee7b7', '#34d399', '#22c55e', '#16a34a', '#15803d', '#166534', '#14532d'),
  question: palette('#fff1f2', '#ffe4e6', '#fecdd3', '#fda4af', '#fb7185', '#f43f5e', '#e11d48', '#be123c', '#9f1239', '#881337'),
  user: palette('#f5f3ff', '#ede9fe', '#ddd6fe', '#c4b5fd', '#a78bfa', '#8b5cf6', '#7c3aed', '#6d28d9', '#5b21b6', '#4c1d95'),
};

/**
 * A component's defaults, checked as its `extend` checks them (which only hands them back),
 * without importing the component: the theme is on the first screen, most components are not.
 */
const extend = <Payload extends FactoryPayload>(input: ExtendComponent<Payload>): MantineThemeComponent => input as MantineThemeComponent;

const MODAL_SIZES: Record<string, string> = { '2xl': '1080px', '3xl': '1400px' };

export const appTheme = createTheme({
  scale: 0.85,
  primaryColor: 'primary',
  primaryShade: { light: 6, dark: 6 },
  colors: palettes,
  fontFamily: FONT_FAMILY,
  fontFamilyMonospace: FONT_FAMILY_MONOSPACE,
  fontSizes: { ...DEFAULT_THEME.fontSizes, label: rem('12.5px'), micro: rem('11.5px') },
  headings: {
    fontFamily: FONT_FAMILY,
    fontWeight: '700',
    sizes: {
      h1: { fontSize: rem(36), lineHeight: '1.3' },
      h2: { fontSize: rem(30), lineHeight: '1.35' },
      h3: { fontSize: rem(24), lineHeight: '1.4' },
      h4: { fontSize: rem(20), lineHeight: '1.45' },
      h5: { fontSize: rem(18), lineHeight: '1.5' },
      h6: { fontSize: rem(16), lineHeight: '1.5' },
    },
  },
  defaultRadius: 'md',
  radius: { xs: rem(2), sm: rem(4), md: rem(8), lg: rem(12), xl: rem(32) },
  spacing: { xs: rem(8), sm: rem(10), md: rem(14), lg: rem(18), xl: rem(28) },
  shadows: {
    xs: '0 1px 2px 0 rgb(0 0 0 / 0.05)',
    sm: '0 1px 3px 0 rgb(0 0 0 / 0.1), 0 1px 2px -1px rgb(0 0 0 / 0.1)',
    md: '0 4px 6px -1px rgb(0 0 0 / 0.1), 0 2px 4px -2px rgb(0 0 0 / 0.1)',
    lg: '0 10px 15px -3px rgb(0 0 0 / 0.1), 0 4px 6px -4px rgb(0 0 0 / 0.1)',
    xl: '0 20px 25px -5px rgb(0 0 0 / 0.1), 0 8px 10px -6px rgb(0 0 0 / 0.1)',
  },
  breakpoints: { xs: '36em', sm: '48em', md: '62em', lg: '75em', xl: '88em' },
  autoContrast: true,
  luminanceThreshold: 0.3,
  fontSmoothing: true,
  focusRing: 'auto',
  cursorType: 'pointer',
  respectReducedMotion: true,
  defaultGradient: { from: 'primary.6', to: 'primary.4', deg: 135 },
  components: {
    Loader: extend<LoaderFactory>({
      defaultProps: {
        type: 'spinner',
        loaders: { ...Loader.defaultLoaders, spinner: SpinnerLoader, spinnerMono: SpinnerMonoLoader },
      },
    }),
    Button: extend<ButtonFactory>({
      defaultProps: { fw: 400, fz: 'sm', size: 'compact-xl', loaderProps: { type: 'spinner' } },
      classNames: (_theme, props) => ({
        root: props.variant === 'gradient' ? `${classes.button} ${classes.buttonGradient}` : classes.button,
      }),
    }),
    Card: extend<CardFactory>({
      defaultProps: { withBorder: true, radius: 'md', padding: 'md' },
      classNames: { root: classes.card },
    }),
    Paper: extend<PaperFactory>({ classNames: { root: classes.paper } }),
    Table: extend<TableFactory>({ classNames: { table: classes.table } }),
    Menu: extend<MenuFactory>({
      defaultProps: {
        transitionProps: { transition: 'pop', duration: 180, timingFunction: motion.easing },
        shadow: 'md',
      },
      classNames: { item: classes.menuItem },
      styles: { dropdown: { display: 'flex', flexDirection: 'column', gap: rem(5) } },
    }),
    Popover: extend<PopoverFactory>({
      defaultProps: { transitionProps: { transition: 'pop-top-right', duration: 180 } },
    }),
    Drawer: extend<DrawerFactory>({
      defaultProps: { transitionProps: { transition: 'slide-left', duration: 280 } },
    }),
    Modal: extend<ModalFactory>({
      defaultProps: { centered: true, transitionProps: { transition: 'pop', duration: 240 } },
      classNames: { header: classes.modalHeader, content: classes.modalContent },
      vars: (_theme, props) => {
        const size = typeof props.size === 'string' ? MODAL_SIZES[props.size] : undefined;
        return { root: size ? { '--modal-size': size } : {} };
      },
    }),
    Input: extend<InputFactory>({
      defaultProps: { size: 'md' },
      classNames: { input: classes.input },
    }),
    Switch: extend<SwitchFactory>({ defaultProps: { withThumbIndicator: false } }),
    ThemeIcon: extend<ThemeIconFactory>({ defaultProps: { variant: 'light', radius: 'md', size: 'xl' } }),
    Notification: extend<NotificationFactory>({ defaultProps: { radius: 'md' } }),
    LoadingOverlay: extend<LoadingOverlayFactory>({
      defaultProps: {
        zIndex: 1000,
        overlayProps: { radius: 'sm', blur: 1 },
        loaderProps: { type: 'bars', color: 'blue', size: 'xs' },
      },
      classNames: { overlay: classes.loadingOverlay },
    }),
    Chip: extend<ChipFactory>({
      defaultProps: { radius: 'md' },
      classNames: (_theme, props) => ({ label: chipLabelClass(props.variant, props.color) }),
    }),
    SegmentedControl: extend<SegmentedControlFactory>({
      classNames: {
        root: classes.segmentedRoot,
        indicator: classes.segmentedIndicator,
        label: classes.segmentedLabel,
      },
    }),
  },
});
