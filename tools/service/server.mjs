#!/usr/bin/env node
// Local stand-in of the hosted coaching service: `node tools/service/server.mjs [--port N] [--host H]`.
// Prints "listening <host>:<port>" as its first line. Route modules in routes/*.mjs each
// export register(router, state).
import { createServer } from 'node:http';
import { readdirSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { HttpError, createRouter, sendJson } from './router.mjs';
import { createState } from './state.mjs';
import { answerFault } from './routes/faults.mjs';
import { prepareRecordings } from './media.mjs';

// Page origins of the application (its own scheme, and the development server).
export const ALLOWED_ORIGINS = new Set(['vtr://app', 'http://localhost:1420', 'http://127.0.0.1:1420']);
const ALLOWED_HEADERS = 'Authorization, Content-Type, X-Vantiro-Source, Last-Event-ID';
const ALLOWED_METHODS = 'GET, POST, PUT, DELETE, OPTIONS';

function parseArgs(argv) {
  const opts = { port: 8787, host: '127.0.0.1', accessTtlSeconds: 3600 };
  for (let i = 0; i < argv.length; i++) {
    const [name, inline] = argv[i].split('=', 2);
    const value = () => inline ?? argv[++i];
    if (name === '--port') opts.port = Number(value());
    else if (name === '--host') opts.host = value();
    else if (name === '--access-ttl') opts.accessTtlSeconds = Number(value());
    else throw new Error(`unknown option ${argv[i]}`);
  }
  if (!Number.isInteger(opts.port) || opts.port < 0 || opts.port > 65535) throw new Error('--port must be 0 to 65535');
  if (!Number.isFinite(opts.accessTtlSeconds) || opts.accessTtlSeconds <= 0) throw new Error('--access-ttl must be a positive number of seconds');
  return opts;
}

function cors(req, res) {
  const origin = req.headers.origin;
  if (origin && ALLOWED_ORIGINS.has(origin)) {
    res.setHeader('Access-Control-Allow-Origin', origin);
    res.setHeader('Vary', 'Origin');
  }
}

export async function startService({ port = 0, host = '127.0.0.1', accessTtlSeconds = 3600 } = {}) {
  const state = createState({ accessTtlSeconds });
  const router = createRouter();
  const routesDir = join(dirname(fileURLToPath(import.meta.url)), 'routes');
  for (const file of readdirSync(routesDir).filter((f) => f.endsWith('.mjs')).sort()) {
    const mod = await import(pathToFileURL(join(routesDir, file)).href);
    mod.register?.(router, state);
  }

  const server = createServer(async (req, res) => {
    const url = new URL(req.url ?? '/', 'http://localhost');
    cors(req, res);
    if (req.method === 'OPTIONS') {
      res.writeHead(204, {
        'Access-Control-Allow-Methods': ALLOWED_METHODS,
        'Access-Control-Allow-Headers': ALLOWED_HEADERS,
        'Access-Control-Max-Age': '600',
        'Content-Length': 0,
      });
      return res.end();
    }
    try {
      if (!url.pathname.startsWith('/__test/') && answerFault(state, req, res, url.pathname)) return;
      const found = router.match(req.method, url.pathname);
      if (!found) throw new HttpError(404, `no route for ${url.pathname}`);
      if (!found.handler) throw new HttpError(405, `${req.method} not allowed on ${url.pathname}`);
      await found.handler(req, res, { url, params: found.params });
    } catch (e) {
      const status = e instanceof HttpError ? e.status : 500;
      if (status === 500) console.error('[service]', req.method, url.pathname, e);
      if (!res.headersSent) sendJson(res, status, { message: e instanceof HttpError ? e.message : 'internal error' });
      else res.destroy();
    }
  });
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, host, resolve);
  });
  const address = server.address();
  return {
    state,
    port: address.port,
    origin: `http://${host}:${address.port}`,
    close: () =>
      new Promise((resolve) => {
        server.closeAllConnections?.();
        server.close(() => resolve());
      }),
  };
}

if (process.argv[1] && fileURLToPath(import.meta.url) === process.argv[1]) {
  let opts;
  try {
    opts = parseArgs(process.argv.slice(2));
  } catch (e) {
    console.error(`service: ${e.message}`);
    process.exit(2);
  }
  startService(opts).then(
    (svc) => {
      console.log(`listening ${opts.host}:${svc.port}`);
      // The test recordings are made once per machine; start early so that the first play is quick.
      prepareRecordings();
      const stop = () => svc.close().then(() => process.exit(0));
      process.on('SIGTERM', stop);
      process.on('SIGINT', stop);
    },
    (e) => {
      console.error(`service: ${e.message}`);
      process.exit(1);
    },
  );
}
