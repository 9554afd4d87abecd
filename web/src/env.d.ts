/// <reference types="vite/client" />
interface ImportMetaEnv {
  readonly VITE_API_ORIGIN: string;
  readonly VITE_WEB_APP_ORIGIN: string;
  readonly VITE_UPDATE_HOST: string;
  readonly VITE_ANALYTICS_KEY: string;
  readonly VITE_ANALYTICS_HOST: string;
  /** "1" in automation builds (end-to-end test handles), else "0" or absent. */
  readonly VITE_AUTOMATION?: string;
}
interface ImportMeta {
  readonly env: ImportMetaEnv;
}

/** The URL of the build's copies of the sign-in card (web/build/staticFirstScreen.ts); null in development. */
declare module 'virtual:sign-in-copies' {
  const url: string | null;
  export default url;
}
