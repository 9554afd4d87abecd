// The one client of the service's REST API.
import { reportException } from '../analytics';
import { refreshAccessToken } from '../auth';
import { API_ORIGIN } from './config';

function headersFor(token: string, given: HeadersInit | undefined): Headers {
  const headers = new Headers({
    'Content-Type': 'application/json',
    Authorization: `Bearer ${token}`,
    'X-Vantiro-Source': 'desktop',
  });
  new Headers(given).forEach((value, name) => headers.set(name, value));
  return headers;
}

/**
 * Sends `path` to the service API; outside values enter it only through `apiPath` and
 * `withQuery`. Renews the token once on a 401. Resolves with a 2xx response; otherwise
 * reports the failure and throws.
 */
export async function apiFetch(path: string, accessToken: string, options: RequestInit = {}): Promise<Response> {
  const method = options.method ?? 'GET';
  const url = `${API_ORIGIN}${path}`;
  let res: Response;
  let retried = false;
  try {
    res = await fetch(url, { ...options, headers: headersFor(accessToken, options.headers) });
    if (res.status === 401) {
      const token = await refreshAccessToken();
      if (token) {
        retried = true;
        res = await fetch(url, { ...options, headers: headersFor(token, options.headers) });
      }
    }
  } catch (e) {
    reportException(e, { source: 'api', path, status: 0, network_error: true, method });
    throw e;
  }
  if (res.status < 200 || res.status > 299) {
    let body = '';
    try {
      body = await res.text();
    } catch {
      body = '';
    }
    const error = new Error(`API ${res.status}: ${path} — ${body}`);
    reportException(error, {
      source: 'api',
      path,
      status: res.status,
      method,
      response_body: body.slice(0, 500),
      retried_after_401: retried,
    });
    throw error;
  }
  return res;
}
