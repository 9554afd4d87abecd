export { appTheme, motion, palettes, FONT_FAMILY } from './appTheme';
export { SpinnerLoader, SpinnerMonoLoader } from './loaders';
export { chipLabelClass } from './chipClasses';
export { createColorSchemeManager, COLOR_SCHEME_STORAGE_KEY, DEFAULT_COLOR_SCHEME } from './colorScheme';
