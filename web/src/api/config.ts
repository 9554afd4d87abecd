// Service origins, compiled in by the build.
export { API_ORIGIN, WEB_APP_ORIGIN } from '../config';
