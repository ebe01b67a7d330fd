// A static file server for the built page, bound to 127.0.0.1.
// As a program: node static-server.mjs <directory> [port]   (port 0: any free port)
// As a module: startServer(directory, port) resolves to { url, close() }.
// A file with a precompressed copy beside it (app.js.gz) is answered with
// that copy when the request accepts gzip.

import { createServer } from 'node:http';
import { createReadStream } from 'node:fs';
import { stat } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const mimeTypes = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json; charset=utf-8',
  '.wasm': 'application/wasm',
  '.png': 'image/png',
  '.svg': 'image/svg+xml',
  '.ico': 'image/x-icon',
  '.txt': 'text/plain; charset=utf-8',
};

function send(res, status, text) {
  res.writeHead(status, { 'Content-Type': 'text/plain; charset=utf-8', 'Content-Length': Buffer.byteLength(text) });
  res.end(text);
}

// The file a request path names inside root, or null when it would lie outside.
export function resolveRequest(root, urlPath) {
  let decoded;
  try {
    decoded = decodeURIComponent(urlPath.split('?')[0].split('#')[0]);
  } catch {
    return null;
  }
  if (decoded.includes('\0')) return null;
  if (decoded.endsWith('/')) decoded += 'index.html';
  const file = path.resolve(root, '.' + path.posix.normalize('/' + decoded));
  const base = path.resolve(root);
  if (file !== base && !file.startsWith(base + path.sep)) return null;
  return file;
}

// Whether an Accept-Encoding header accepts gzip (a q of 0 refuses it).
export function acceptsGzip(header) {
  let gzip;
  let any;
  for (const part of (header || '').split(',')) {
    const [name, ...params] = part.trim().toLowerCase().split(';').map((text) => text.trim());
    const q = params.find((param) => param.startsWith('q='));
    const accepted = q === undefined || Number(q.slice(2)) > 0;
    if (name === 'gzip' || name === 'x-gzip') gzip = accepted;
    else if (name === '*') any = accepted;
  }
  return gzip ?? any ?? false;
}

async function regularFile(file) {
  try {
    const info = await stat(file);
    return info.isFile() ? info : null;
  } catch {
    return null;
  }
}

export function startServer(root, port = 0) {
  const server = createServer(async (req, res) => {
    if (req.method !== 'GET' && req.method !== 'HEAD') {
      res.setHeader('Allow', 'GET, HEAD');
      send(res, 405, 'Method not allowed\n');
      return;
    }
    const file = resolveRequest(root, req.url || '/');
    if (!file) {
      send(res, 403, 'Forbidden\n');
      return;
    }
    let info = await regularFile(file);
    if (!info) {
      send(res, 404, 'Not found\n');
      return;
    }
    const headers = {
      'Content-Type': mimeTypes[path.extname(file).toLowerCase()] || 'application/octet-stream',
      'Cache-Control': 'no-cache',
      'X-Content-Type-Options': 'nosniff',
    };
    let body = file;
    const compressed = await regularFile(`${file}.gz`);
    if (compressed) {
      headers.Vary = 'Accept-Encoding';
      if (acceptsGzip(req.headers['accept-encoding'])) {
        headers['Content-Encoding'] = 'gzip';
        body = `${file}.gz`;
        info = compressed;
      }
    }
    headers['Content-Length'] = info.size;
    res.writeHead(200, headers);
    if (req.method === 'HEAD') {
      res.end();
      return;
    }
    createReadStream(body).on('error', () => res.destroy()).pipe(res);
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', () => {
      const { port: actual } = server.address();
      resolve({
        url: `http://127.0.0.1:${actual}/`,
        close: () => new Promise((done) => {
          server.closeAllConnections?.();
          server.close(() => done());
        }),
      });
    });
  });
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const [root, portText = '8765'] = process.argv.slice(2);
  if (!root || !/^\d+$/.test(portText) || Number(portText) > 65535) {
    console.error('usage: node static-server.mjs <directory> [port]');
    process.exit(1);
  }
  startServer(root, Number(portText)).then(
    ({ url }) => console.log(`Serving ${path.resolve(root)} at ${url} (Ctrl+C stops)`),
    (error) => {
      console.error(`static-server: ${error.message}`);
      process.exit(1);
    },
  );
}
