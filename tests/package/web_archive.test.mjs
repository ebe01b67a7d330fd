// The web archive as a user serves it: scripts/serve-web.sh on the unpacked
// folder, the page loaded in headless chromium (its files sent gzip-compressed),
// the core started, and DARK on the sample ROM giving the native image. Also
// the server's choice between a file and its precompressed copy.
//   ZOZO_WEB_ARCHIVE_ROOT  the unpacked archive's folder
//   ZOZO_NATIVE_BUILD      the native build holding zozo
// Run by tests/package/check-packages.sh.

import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { request } from 'node:http';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { gzipSync } from 'node:zlib';
import { launchBrowser } from '../web/browser.mjs';
import { acceptsGzip, startServer } from '../web/static-server.mjs';

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
const archiveRoot = process.env.ZOZO_WEB_ARCHIVE_ROOT;
const nativeZozo = path.resolve(process.env.ZOZO_NATIVE_BUILD || path.join(repo, 'build'), 'zozo');
const sampleRom = path.join(repo, 'examples', 'sample.rom');

function get(url, headers = {}, method = 'GET') {
  return new Promise((resolve, reject) => {
    const req = request(url, { method, headers }, (res) => {
      const chunks = [];
      res.on('data', (chunk) => chunks.push(chunk));
      res.on('end', () => resolve({ status: res.statusCode, headers: res.headers, body: Buffer.concat(chunks) }));
    });
    req.on('error', reject);
    req.end();
  });
}

describe('precompressed files', () => {
  let dir;
  let server;
  const script = Buffer.from('export const x = 1;\n'.repeat(50));
  before(async () => {
    dir = mkdtempSync(path.join(tmpdir(), 'zozo-serve-'));
    writeFileSync(path.join(dir, 'app.js'), script);
    writeFileSync(path.join(dir, 'app.js.gz'), gzipSync(script));
    writeFileSync(path.join(dir, 'plain.css'), 'body {}\n');
    server = await startServer(dir, 0);
  });
  after(async () => {
    await server?.close();
    if (dir) rmSync(dir, { recursive: true, force: true });
  });

  test('Accept-Encoding headers', () => {
    const cases = [
      [undefined, false], ['', false], ['gzip', true], ['deflate, gzip;q=0.5, br', true], ['GZip', true],
      ['gzip;q=0', false], ['gzip; q=0.000', false], ['br, deflate', false], ['*', true], ['*;q=0', false],
      ['gzip;q=0, *', false], ['*;q=0, gzip', true], ['x-gzip', true], ['identity', false],
    ];
    for (const [header, expected] of cases) assert.equal(acceptsGzip(header), expected, `Accept-Encoding: ${header}`);
  });

  test('the compressed copy only when gzip is accepted, with its type and length', async () => {
    const compressed = await get(`${server.url}app.js`, { 'Accept-Encoding': 'gzip, deflate' });
    assert.equal(compressed.status, 200);
    assert.equal(compressed.headers['content-encoding'], 'gzip');
    assert.equal(compressed.headers['content-type'], 'text/javascript; charset=utf-8');
    assert.equal(compressed.headers.vary, 'Accept-Encoding');
    assert.ok(compressed.body.equals(readFileSync(path.join(dir, 'app.js.gz'))));
    assert.equal(Number(compressed.headers['content-length']), compressed.body.length);

    for (const headers of [{}, { 'Accept-Encoding': 'gzip;q=0, br' }]) {
      const plain = await get(`${server.url}app.js`, headers);
      assert.equal(plain.headers['content-encoding'], undefined, JSON.stringify(headers));
      assert.equal(plain.headers.vary, 'Accept-Encoding');
      assert.ok(plain.body.equals(script));
    }
    const head = await get(`${server.url}app.js`, { 'Accept-Encoding': 'gzip' }, 'HEAD');
    assert.equal(head.headers['content-encoding'], 'gzip');
    assert.equal(Number(head.headers['content-length']), compressed.body.length);
    assert.equal(head.body.length, 0);

    const uncompressed = await get(`${server.url}plain.css`, { 'Accept-Encoding': 'gzip' });
    assert.equal(uncompressed.headers['content-encoding'], undefined);
    assert.equal(uncompressed.headers.vary, undefined);
    assert.equal(uncompressed.body.toString(), 'body {}\n');
  });
});

describe('the unpacked web archive served by serve-web.sh', { skip: !archiveRoot && 'ZOZO_WEB_ARCHIVE_ROOT not set' }, () => {
  let server;
  let url;
  let chromium;
  before(async () => {
    server = spawn('bash', [path.join(repo, 'scripts', 'serve-web.sh'), '0', archiveRoot],
      { stdio: ['ignore', 'pipe', 'inherit'] });
    url = await new Promise((resolve, reject) => {
      let out = '';
      server.stdout.on('data', (chunk) => {
        out += chunk;
        const found = out.match(/ at (http:\/\/127\.0\.0\.1:\d+\/)/);
        if (found) resolve(found[1]);
      });
      server.on('exit', (code) => reject(new Error(`serve-web.sh ended with ${code}: ${out}`)));
    });
    chromium = await launchBrowser();
  });
  after(async () => {
    await chromium?.close();
    server?.kill();
  });

  test('the page loads compressed, its core starts and DARK gives the native image', async () => {
    const page = await chromium.browser.newPage();
    const problems = [];
    page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
    page.on('requestfailed', (req) => problems.push(`request failed: ${req.url()}`));
    const encodings = {};
    page.on('response', (response) => {
      encodings[new URL(response.url()).pathname] = response.headers()['content-encoding'];
    });
    await page.goto(url, { waitUntil: 'load' });
    await page.waitForSelector('body[data-core="ready"], body[data-core="error"]', { timeout: 60_000 });
    assert.equal(await page.$eval('body', (body) => body.dataset.core), 'ready');
    for (const file of ['/', '/app.js', '/zozo.js', '/zozo.wasm']) {
      assert.equal(encodings[file], 'gzip', `${file} was sent ${encodings[file] || 'uncompressed'}`);
    }

    await (await page.$('[data-role="rom"]')).uploadFile(sampleRom);
    await page.waitForFunction(() => /^sample\.rom,/.test(document.querySelector('[data-role="rom-state"]').textContent),
      { timeout: 10_000 });
    await page.click('[data-action="DARK"]');
    // DARK is a step on the working image; the one Download then gives the image after it.
    await page.waitForFunction(() => document.querySelectorAll('[data-role="history"] li').length === 1
      && !document.body.hasAttribute('aria-busy')
      && document.querySelector('a[data-role="download"]').href.startsWith('blob:'), { timeout: 10_000 });
    const base64 = await page.$eval('a[data-role="download"]', async (a) => {
      const bytes = new Uint8Array(await (await fetch(a.href)).arrayBuffer());
      let binary = '';
      for (let i = 0; i < bytes.length; i += 0x8000) binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
      return btoa(binary);
    });

    const dir = mkdtempSync(path.join(tmpdir(), 'zozo-web-archive-'));
    try {
      execFileSync(nativeZozo, ['DARK', sampleRom, 'dark.rom', '-n'], { cwd: dir, stdio: 'pipe' });
      assert.ok(Buffer.from(base64, 'base64').equals(readFileSync(path.join(dir, 'dark.rom'))),
        'the page\'s DARK image differs from the native one');
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
    assert.deepEqual(problems, []);
    await page.close();
  });
});
