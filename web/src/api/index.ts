// The service API client: requests, and the paths they are sent to.
export { apiFetch } from './apiFetch';
export { API_ORIGIN, WEB_APP_ORIGIN } from './config';
export { apiPath, InvalidPathSegmentError, pathSegment, withQuery, type QueryValue } from './paths';
