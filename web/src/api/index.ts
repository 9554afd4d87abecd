// The service API client: requests, the paths they are sent to, and first-party usage events.
export { apiFetch } from './apiFetch';
export { API_ORIGIN, WEB_APP_ORIGIN } from './config';
export { apiPath, InvalidPathSegmentError, pathSegment, withQuery, type QueryValue } from './paths';
export { fetchWithRefresh, type OnUnauthorized } from './fetchWithRefresh';
export { postAnalytics, useAnalytics, useTrackOnce, type TrackContext, type TrackRequest } from './usage';
