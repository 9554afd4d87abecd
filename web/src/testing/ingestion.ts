/// <reference types="node" />
// A local ingestion endpoint for the real analytics library: answers every request and keeps
// the events it receives, decoded.
import { createServer, type IncomingMessage, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { gunzipSync } from 'node:zlib';

export interface CapturedEvent {
  event: string;
  $set?: Record<string, unknown>;
  properties: Record<string, unknown>;
}

function decode(req: IncomingMessage, body: Buffer): CapturedEvent[] {
  const query = new URL(req.url ?? '/', 'http://x').searchParams;
  let text = query.get('compression') === 'gzip-js' ? gunzipSync(body).toString('utf8') : body.toString('utf8');
  if (text.startsWith('data=')) text = Buffer.from(decodeURIComponent(text.slice(5)), 'base64').toString('utf8');
  if (!text.trim()) return [];
  const parsed = JSON.parse(text) as CapturedEvent | CapturedEvent[] | { batch: CapturedEvent[] };
  if (Array.isArray(parsed)) return parsed;
  if ('batch' in parsed) return parsed.batch;
  return [parsed];
}

/** Starts the endpoint on a free loopback port. */
export async function startIngestion(): Promise<{ origin: string; events: CapturedEvent[]; close: () => Promise<void> }> {
  const events: CapturedEvent[] = [];
  const server: Server = createServer((req, res) => {
    const chunks: Buffer[] = [];
    req.on('data', (c: Buffer) => chunks.push(c));
    req.on('end', () => {
      res.setHeader('Access-Control-Allow-Origin', req.headers.origin ?? '*');
      res.setHeader('Access-Control-Allow-Credentials', 'true');
      res.setHeader('Access-Control-Allow-Headers', req.headers['access-control-request-headers'] ?? '*');
      res.setHeader('Access-Control-Allow-Methods', 'GET, POST, OPTIONS');
      if (req.method === 'POST' && /\/(e|i\/v0\/e|batch|capture)\/?$/.test(new URL(req.url ?? '/', 'http://x').pathname)) {
        events.push(...decode(req, Buffer.concat(chunks)));
      }
      res.setHeader('Content-Type', 'application/json');
      res.end(req.method === 'OPTIONS' ? '' : '{"status":1}');
    });
  });
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address() as AddressInfo;
  return {
    origin: `http://127.0.0.1:${port}`,
    events,
    close: () => new Promise((resolve) => server.close(() => resolve())),
  };
}

export type Ingestion = Awaited<ReturnType<typeof startIngestion>>;
