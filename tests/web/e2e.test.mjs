// End-to-end test of the built page in headless chromium, served by the local
// static server: first with the real core, then with the stand-in core of
// fake-core.mjs for the paths the real core does not provide yet.

import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { launchBrowser } from './browser.mjs';
import { nativeVgaPayload, sampleLogo, sampleRom, webBuild, wordText } from './native.mjs';
import { startServer } from './static-server.mjs';

const screenshots = path.join(webBuild, 'screenshots');
const fakeCore = readFileSync(new URL('./fake-core.mjs', import.meta.url), 'utf8');

let server;
let chromium;

before(async () => {
  mkdirSync(screenshots, { recursive: true });
  server = await startServer(webBuild, 0);
  chromium = await launchBrowser();
});

after(async () => {
  await chromium?.close();
  await server?.close();
});

// A page at 100 % zoom with a 1280 x 900 window; with `fake`, zozo.js is the stand-in.
async function openPage({ fake = false } = {}) {
  const page = await chromium.browser.newPage();
  const problems = [];
  page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
  page.on('console', (message) => {
    if (message.type() === 'error') problems.push(`console error: ${message.text()}`);
  });
  page.on('requestfailed', (request) => problems.push(`request failed: ${request.url()}`));
  if (fake) {
    await page.setRequestInterception(true);
    page.on('request', (request) => {
      if (new URL(request.url()).pathname === '/zozo.js') {
        request.respond({ status: 200, contentType: 'text/javascript', body: fakeCore });
      } else {
        request.continue();
      }
    });
  }
  await page.setViewport({ width: 1280, height: 900, deviceScaleFactor: 1 });
  await page.goto(server.url, { waitUntil: 'load' });
  await page.waitForSelector('body[data-core="ready"], body[data-core="error"]');
  page.problems = problems;
  return page;
}

// 200 % zoom of the same window: half the CSS pixels, twice the device pixels.
const zoom200 = { width: 640, height: 450, deviceScaleFactor: 2 };

function pixel(page, x, y) {
  return page.$eval('[data-role="screen"]', (canvas, x, y) =>
    [...canvas.getContext('2d').getImageData(x, y, 1, 1).data], x, y);
}

function screenSummary(page) {
  return page.$eval('[data-role="screen"]', (canvas) => {
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    let transparent = 0;
    for (let i = 3; i < data.length; i += 4) if (data[i] !== 255) ++transparent;
    return { width: canvas.width, height: canvas.height, transparent, ...canvas.dataset };
  });
}

function waitForScreen(page, expected) {
  return page.waitForFunction((expected) => {
    const data = document.querySelector('[data-role="screen"]').dataset;
    return Object.entries(expected).every(([key, value]) => data[key] === String(value));
  }, { timeout: 10_000 }, expected);
}

function text(page, selector) {
  return page.$eval(selector, (element) => element.textContent);
}

function fieldValue(page, name) {
  return page.$eval(`[data-field="${name}"]`, (element) => element.value);
}

async function typeInto(page, name, value) {
  await page.$eval(`[data-field="${name}"]`, (element) => { element.value = ''; });
  await page.type(`[data-field="${name}"]`, value);
}

async function choose(page, role, file) {
  const input = await page.$(`[data-role="${role}"]`);
  await input.uploadFile(file);
}

// The last download link: its name, its blob URL and the bytes behind it.
async function lastDownload(page) {
  const found = await page.$eval('a[download]', async (a) => {
    const bytes = new Uint8Array(await (await fetch(a.href)).arrayBuffer());
    let binary = '';
    for (let i = 0; i < bytes.length; i += 0x8000) binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    return { name: a.download, href: a.href, base64: btoa(binary) };
  });
  return { name: found.name, href: found.href, bytes: Buffer.from(found.base64, 'base64') };
}

// Where a point of the 640 x 480 screen is in the page, for the mouse.
async function screenToPage(page, x, y) {
  const rect = await page.$eval('[data-role="screen"]', (canvas) => {
    const r = canvas.getBoundingClientRect();
    return { left: r.left, top: r.top, width: r.width, height: r.height };
  });
  return { x: rect.left + ((x + 0.5) * rect.width) / 640, y: rect.top + ((y + 0.5) * rect.height) / 480 };
}

// A full-page screenshot from the top (the sticky screen panel follows the scroll position).
async function screenshot(page, name) {
  await page.evaluate(() => window.scrollTo(0, 0));
  await page.screenshot({ path: path.join(screenshots, name), fullPage: true });
}

async function assertFitsWindow(page) {
  const layout = await page.evaluate(() => {
    const canvas = document.querySelector('[data-role="screen"]');
    const r = canvas.getBoundingClientRect();
    return {
      scrollWidth: document.documentElement.scrollWidth,
      innerWidth: window.innerWidth,
      canvasRight: r.right,
      ratio: r.width / r.height,
      buffer: [canvas.width, canvas.height],
    };
  });
  assert.ok(layout.scrollWidth <= layout.innerWidth, `no sideways scrolling: ${JSON.stringify(layout)}`);
  assert.ok(layout.canvasRight <= layout.innerWidth, 'the screen fits the window');
  assert.ok(Math.abs(layout.ratio - 4 / 3) < 0.01, 'the screen keeps its 4:3 shape');
  assert.deepEqual(layout.buffer, [640, 480]);
}

describe('the page with the built core', () => {
  let page;
  before(async () => { page = await openPage(); });
  after(async () => { await page?.close(); });

  test('loads the core from the server and paints an opaque black screen', async () => {
    assert.equal(await page.evaluate(() => document.body.dataset.core), 'ready', await text(page, '[data-role="core-state"]'));
    const screen = await screenSummary(page);
    assert.equal(screen.width, 640);
    assert.equal(screen.height, 480);
    assert.equal(screen.transparent, 0);
    assert.deepEqual(await pixel(page, 320, 240), [0, 0, 0, 255]);
    assert.deepEqual(page.problems, []);
  });

  test('the loader runs the wasm core in the browser: LH5 payload equal to the native tool', async () => {
    const data = wordText(24000, 23);
    const base64 = await page.evaluate(async (bytes) => {
      const { loadCore } = await import('./app.js');
      const core = await loadCore();
      const result = core.lh5Compress(new Uint8Array(bytes));
      if (!result.ok) throw new Error(result.messages);
      return btoa(String.fromCharCode(...result.payload));
    }, [...data]);
    assert.deepEqual(Buffer.from(base64, 'base64'), nativeVgaPayload(data));
  });

  test('a ROM image chosen now is named, and the missing core functions are reported', async () => {
    await choose(page, 'rom', sampleRom);
    await page.waitForFunction(() => document.querySelector('[data-role="rom-state"]').textContent.includes('sample.rom'));
    assert.equal(await text(page, '[data-role="rom-state"]'), 'sample.rom, 262144 bytes.');
    assert.match(await text(page, '[data-role="map-state"]'), /no info\(\) in its core/);
    assert.match(await text(page, '[data-role="screen-state"]'), /no currentLogo\(\) in its core/);
    await page.click('[data-action="DARK"]');
    assert.match(await text(page, '[data-role="messages"]'), /no run\(\) in its core/);
    assert.equal(await page.$eval('[data-role="download"]', (a) => a.hidden), true);
  });

  test('fits the window at 100 % and at 200 % zoom', async () => {
    await assertFitsWindow(page);
    await screenshot(page, 'page-100.png');
    await page.setViewport(zoom200);
    await assertFitsWindow(page);
    await screenshot(page, 'page-200.png');
  });
});

describe('the page logic with the stand-in core', () => {
  let page;
  let downloads;
  before(async () => {
    page = await openPage({ fake: true });
    downloads = mkdtempSync(path.join(tmpdir(), 'zozo-downloads-'));
    const cdp = await chromium.browser.target().createCDPSession();
    await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
  });
  after(async () => {
    await page?.close();
    if (downloads) rmSync(downloads, { recursive: true, force: true });
  });

  test('the map shows one row per module and the usercode entries', async () => {
    await choose(page, 'rom', sampleRom);
    await waitForScreen(page, { source: 'current' });
    const rows = await page.$$eval('[data-role="map"] tbody tr', (trs) =>
      trs.map((tr) => [...tr.cells].map((td) => td.textContent)));
    assert.equal(rows.length, 3);
    assert.deepEqual(rows[1], ['00018000', 'VGA BIOS', '00000000', '1', '1.4', '5200', '01', '5', '000C0000',
      '00006000', '00001FF2', '00008000', 'ok']);
    assert.equal(rows[2][1], '-');
    assert.equal(rows[2][12], 'unknown method 9');
    const entries = await page.$$eval('[data-role="usercode-map"] tbody tr', (trs) =>
      trs.map((tr) => [...tr.cells].map((td) => td.textContent)));
    assert.deepEqual(entries, [['NIC1', '00', '00000800', '05', '000C8000', '06', '00', '00000003']]);
    assert.equal(await text(page, '[data-role="usercode-state"]'), 'Available usercode space: 30608 bytes');
    assert.match(await text(page, '[data-role="map-state"]'), /262144 bytes: system control block at offset 00001000/);
    assert.equal(await text(page, '[data-role="info-text"]'), 'fake INFO listing\n');
  });

  test('the current logo is painted where the frame has it, every pixel opaque', async () => {
    const screen = await screenSummary(page);
    assert.equal(screen.transparent, 0);
    assert.deepEqual(await pixel(page, 288, 224), [0, 170, 0, 255]);
    assert.deepEqual(await pixel(page, 351, 255), [0, 170, 0, 255]);
    assert.deepEqual(await pixel(page, 287, 224), [0, 0, 0, 255]);
    assert.deepEqual(await pixel(page, 352, 256), [0, 0, 0, 255]);
  });

  test('a chosen picture is centred, then placed by the column and row fields', async () => {
    await choose(page, 'bmp', sampleLogo);
    await waitForScreen(page, { source: 'converted', left: 160, top: 180, width: 320, height: 120 });
    assert.deepEqual(await pixel(page, 160, 180), [255, 255, 85, 255]);
    assert.deepEqual(await pixel(page, 159, 180), [0, 0, 0, 255]);
    await typeInto(page, 'lx', '24');
    await typeInto(page, 'ly', '40');
    await waitForScreen(page, { left: 24, top: 40 });
    assert.deepEqual(await pixel(page, 24, 40), [255, 255, 85, 255]);
    assert.deepEqual(await pixel(page, 23, 40), [0, 0, 0, 255]);
    assert.match(await text(page, '[data-role="screen-state"]'), /logo\.bmp: 320 × 120 pixels at column 24, row 40/);
  });

  test('dragging the picture updates the fields and the screen, within the screen', async () => {
    const from = await screenToPage(page, 100, 100);
    const to = await screenToPage(page, 137, 115);
    await page.mouse.move(from.x, from.y);
    await page.mouse.down();
    await page.mouse.move(to.x, to.y, { steps: 5 });
    await page.mouse.up();
    await waitForScreen(page, { left: 56, top: 55 });
    assert.equal(await fieldValue(page, 'lx'), '56');
    assert.equal(await fieldValue(page, 'ly'), '55');

    const far = await screenToPage(page, 639, 479);
    await page.mouse.move(to.x, to.y);
    await page.mouse.down();
    await page.mouse.move(far.x, far.y, { steps: 5 });
    await page.mouse.up();
    await waitForScreen(page, { left: 320, top: 360 });
    assert.deepEqual(await pixel(page, 639, 479), [255, 255, 85, 255]);
  });

  test('the arrow keys move the focused picture; Centre clears the fields', async () => {
    await page.focus('[data-role="screen"]');
    await page.keyboard.press('ArrowLeft');
    await waitForScreen(page, { left: 312, top: 360 });
    await page.keyboard.down('Shift');
    await page.keyboard.press('ArrowUp');
    await page.keyboard.press('ArrowLeft');
    await page.keyboard.up('Shift');
    await waitForScreen(page, { left: 248, top: 352 });
    assert.deepEqual([await fieldValue(page, 'lx'), await fieldValue(page, 'ly')], ['248', '352']);
    await page.click('[data-action="centre"]');
    await waitForScreen(page, { left: 160, top: 180 });
    assert.deepEqual([await fieldValue(page, 'lx'), await fieldValue(page, 'ly')], ['', '']);
  });

  test('the custom palette checkbox re-converts the picture', async () => {
    await page.click('[data-field="lp"]');
    await page.waitForFunction(() => document.querySelector('[data-role="screen-state"]').textContent.includes('custom palette'));
    assert.deepEqual(await pixel(page, 160, 180), [255, 85, 255, 255]);
    await page.click('[data-field="lp"]');
    await page.waitForFunction(() => !document.querySelector('[data-role="screen-state"]').textContent.includes('custom palette'));
  });

  test('LOGO and DARK download images named after the input, made from its bytes and the fields', async () => {
    const rom = readFileSync(sampleRom);
    const logo = readFileSync(sampleLogo);
    await typeInto(page, 'lx', '8');
    await typeInto(page, 'id', 'AB');
    await page.click('[data-action="LOGO"]');
    let download = await lastDownload(page);
    assert.equal(download.name, 'sample-logo.rom');
    assert.match(download.href, /^blob:/);
    assert.equal(download.bytes.length, rom.length);
    const record = `LOGO second=${logo.length} lx=8 ly= lp=false id=AB r= etyp= ltim= etim= la= ent=\0`;
    assert.equal(download.bytes.subarray(0, record.length).toString('latin1'), record);
    assert.deepEqual(download.bytes.subarray(record.length), rom.subarray(record.length));
    assert.equal(await text(page, '[data-role="messages"]'), 'Done!\n');
    assert.equal(await text(page, '[data-role="status"]'), `LOGO done: sample-logo.rom, ${rom.length} bytes.`);

    const saved = path.join(downloads, 'sample-logo.rom');
    for (let i = 0; i < 100 && !existsSync(saved); ++i) await new Promise((resolve) => setTimeout(resolve, 100));
    assert.deepEqual(readFileSync(saved), download.bytes, 'the browser saved the same bytes');

    await page.click('[data-action="DARK"]');
    download = await lastDownload(page);
    assert.equal(download.name, 'sample-dark.rom');
    assert.ok(download.bytes.toString('latin1').startsWith('DARK second=none '));
    assert.equal(await page.$$eval('a[download]', (links) => links.length), 1);
  });

  test('a function without its file asks for it and downloads nothing', async () => {
    const before = await lastDownload(page);
    await page.click('[data-action="VGA"]');
    assert.equal(await text(page, '[data-role="status"]'), 'VGA: choose a VGA BIOS image first.');
    assert.equal(await page.evaluate(() => document.activeElement.dataset.role), 'vga');
    assert.equal((await lastDownload(page)).href, before.href);
  });

  test('a failed run shows the messages as printed, without the bell, and downloads nothing', async () => {
    const before = await lastDownload(page);
    await choose(page, 'usercode', sampleLogo);
    await page.click('[data-action="USER"]');
    assert.equal(await text(page, '[data-role="messages"]'), 'fake detail line\nERROR: fake failure of USER\n');
    assert.equal(await text(page, '[data-role="status"]'), 'USER failed (exit code 6); nothing to download.');
    assert.equal((await lastDownload(page)).href, before.href);
  });

  test('a picture that cannot be converted shows the messages and the current logo again', async () => {
    const dir = mkdtempSync(path.join(tmpdir(), 'zozo-bad-bmp-'));
    try {
      const bad = path.join(dir, 'bad.bmp');
      writeFileSync(bad, 'not a picture');
      await choose(page, 'bmp', bad);
      await waitForScreen(page, { source: 'current', left: 288, top: 224 });
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
    assert.equal(await text(page, '[data-role="messages"]'), 'fake detail: not a BMP\nERROR: fake BMP failure\n');
    assert.match(await text(page, '[data-role="screen-state"]'), /^bad\.bmp cannot be converted/);
    assert.deepEqual(await pixel(page, 288, 224), [0, 170, 0, 255]);
  });

  test('files dropped on the drop zones are chosen like picked ones', async () => {
    const drop = (zone, name, base64) => page.$eval(`[data-role="${zone}"]`, (element, name, base64) => {
      const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
      const transfer = new DataTransfer();
      transfer.items.add(new File([bytes], name));
      for (const type of ['dragover', 'drop']) {
        element.dispatchEvent(new DragEvent(type, { dataTransfer: transfer, bubbles: true, cancelable: true }));
      }
    }, name, base64);
    await drop('rom-drop', 'dropped.bin', readFileSync(sampleRom).subarray(0, 65536).toString('base64'));
    await page.waitForFunction(() => document.querySelector('[data-role="rom-state"]').textContent === 'dropped.bin, 65536 bytes.');
    assert.match(await text(page, '[data-role="map-state"]'), /^dropped\.bin, 65536 bytes/);
    await page.click('[data-action="centre"]');
    await drop('bmp-drop', 'dropped.bmp', readFileSync(sampleLogo).toString('base64'));
    await waitForScreen(page, { source: 'converted', left: 160, top: 180 });
    assert.equal(await page.$eval('[data-role="bmp"]', (input) => input.files[0].name), 'dropped.bmp');
  });

  test('screenshots at 100 % and 200 % zoom with a picture placed', async () => {
    await choose(page, 'bmp', sampleLogo);
    await waitForScreen(page, { source: 'converted' });
    await assertFitsWindow(page);
    await screenshot(page, 'stand-in-100.png');
    await page.setViewport(zoom200);
    await assertFitsWindow(page);
    await screenshot(page, 'stand-in-200.png');
    assert.deepEqual(page.problems, []);
  });
});
