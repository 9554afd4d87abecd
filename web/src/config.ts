// Build settings of the web layer (never read at run time).
export const API_ORIGIN: string = import.meta.env.VITE_API_ORIGIN || 'http://127.0.0.1:8787';
export const WEB_APP_ORIGIN: string = import.meta.env.VITE_WEB_APP_ORIGIN || 'http://127.0.0.1:8787';
export const ANALYTICS_KEY: string = import.meta.env.VITE_ANALYTICS_KEY || '';
export const ANALYTICS_HOST: string = import.meta.env.VITE_ANALYTICS_HOST || '';
