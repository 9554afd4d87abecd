// A tiny router: exact paths or ":name" segments, one handler per method and path.

export function createRouter() {
  const routes = [];
  const add = (method) => (pattern, handler) => {
    const parts = pattern.split('/').filter(Boolean);
    routes.push({ method, parts, handler });
  };
  return {
    get: add('GET'),
    post: add('POST'),
    put: add('PUT'),
    delete: add('DELETE'),
    /** The handler and the path parameters for a request, or null. */
    match(method, pathname) {
      const segs = pathname.split('/').filter(Boolean);
      let pathKnown = false;
      for (const r of routes) {
        if (r.parts.length !== segs.length) continue;
        const params = {};
        let ok = true;
        for (let i = 0; i < segs.length && ok; i++) {
          const p = r.parts[i];
          if (p.startsWith(':')) {
            try {
              params[p.slice(1)] = decodeURIComponent(segs[i]);
            } catch {
              ok = false;
            }
          } else ok = p === segs[i];
        }
        if (!ok) continue;
        pathKnown = true;
        if (r.method === method) return { handler: r.handler, params };
      }
      return pathKnown ? { handler: null, params: {} } : null;
    },
  };
}

// --- reply helpers shared by the route modules --------------------------------------------

export function sendJson(res, status, body) {
  const text = JSON.stringify(body);
  res.writeHead(status, { 'Content-Type': 'application/json; charset=utf-8', 'Content-Length': Buffer.byteLength(text) });
  res.end(text);
}

export function sendText(res, status, text, type = 'text/plain; charset=utf-8') {
  res.writeHead(status, { 'Content-Type': type, 'Content-Length': Buffer.byteLength(text) });
  res.end(text);
}

const MAX_BODY = 1 << 20;

/** The request body parsed as JSON; rejects with `badRequest` when it is not. */
export function readJson(req) {
  return new Promise((resolve, reject) => {
    const chunks = [];
    let size = 0;
    req.on('data', (c) => {
      size += c.length;
      if (size > MAX_BODY) {
        reject(badRequest('body too large'));
        req.destroy();
      } else chunks.push(c);
    });
    req.on('end', () => {
      const text = Buffer.concat(chunks).toString('utf8');
      if (!text) return resolve({});
      try {
        resolve(JSON.parse(text));
      } catch {
        reject(badRequest('invalid_json'));
      }
    });
    req.on('error', reject);
  });
}

export class HttpError extends Error {
  constructor(status, message) {
    super(message);
    this.status = status;
  }
}

export const badRequest = (message) => new HttpError(400, message);
export const unauthorized = (message = 'unauthorized') => new HttpError(401, message);
