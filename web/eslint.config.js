// Lint of the page: one-way imports between its parts (eslint/layers.js), no import cycles,
// and the rules of hooks.
import { fileURLToPath } from 'node:url';
import js from '@eslint/js';
import globals from 'globals';
import tseslint from 'typescript-eslint';
import importX from 'eslint-plugin-import-x';
import reactHooks from 'eslint-plugin-react-hooks';
import { createTypeScriptImportResolver } from 'eslint-import-resolver-typescript';
import layers from './eslint/layers.js';

const srcDir = fileURLToPath(new URL('./src', import.meta.url));

// Every folder (and root module) of src/ and its kind. A new feature is one line here.
const parts = {
  ui: 'shared',
  platform: 'shared',
  i18n: 'shared',
  styles: 'shared',
  config: 'shared',
  settings: 'shared',
  env: 'shared',

  analytics: 'feature',
  auth: 'feature',
  api: 'feature',
  live: 'feature',
  meetings: 'feature',
  session: 'feature',
  widget: 'feature',
  notifications: 'feature',
  updater: 'feature',

  app: 'top',
  dev: 'top',
  main: 'top',
  boot: 'top',
  e2eBridge: 'top',

  testing: 'testing',
};

export default tseslint.config(
  { ignores: ['dist/**', 'node_modules/**'] },
  {
    files: ['src/**/*.{ts,tsx}'],
    languageOptions: { parser: tseslint.parser, parserOptions: { ecmaFeatures: { jsx: true } } },
    plugins: { 'import-x': importX, 'react-hooks': reactHooks, vantiro: { rules: { layers } } },
    settings: {
      'import-x/resolver-next': [createTypeScriptImportResolver()],
      'import-x/parsers': { '@typescript-eslint/parser': ['.ts', '.tsx'] },
    },
    rules: {
      'vantiro/layers': ['error', { srcDir, parts }],
      'import-x/no-cycle': ['error', { ignoreExternal: true }],
      'react-hooks/rules-of-hooks': 'error',
      'react-hooks/exhaustive-deps': 'error',
    },
  },
  // The shell's page end of the bridge, a classic script the native side runs at document start
  // (linted from the repository's root: npm run lint).
  {
    files: ['src/shell/gtk/page_script.js'],
    languageOptions: {
      ecmaVersion: 2024,
      sourceType: 'script',
      globals: { ...globals.browser, VTR_BRIDGE_CONFIG: 'readonly' },
    },
    rules: { ...js.configs.recommended.rules, strict: ['error', 'function'] },
  },
);
