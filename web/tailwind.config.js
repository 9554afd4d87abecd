/** @type {import('tailwindcss').Config} */
export default {
  content: ['./index.html', './src/**/*.{ts,tsx}'],
  // The page's own reset (src/styles/index.css) replaces Tailwind's.
  corePlugins: { preflight: false },
  // Dark utilities follow the kit's colour-scheme attribute, not the system preference.
  darkMode: ['selector', '[data-mantine-color-scheme="dark"]'],
  theme: {
    // One width variant: 900 px and narrower.
    screens: { narrow: { max: '900px' } },
    extend: {},
  },
  plugins: [],
};
