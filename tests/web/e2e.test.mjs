// End-to-end test of the built page in headless chromium, served by the local
// static server, on the WebAssembly core: the map, the painted screen, the
// downloads and the messages, each compared with the native tool.

import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { launchBrowser } from './browser.mjs';
import {
  badBmps, bmp, expectedScreen, optionRom, parseLogo, rom, romWithBadModule, romWithoutLogo, screenDifferences,
  tealBmp, vgaBios,
} from './fixtures.mjs';
import { infoRows, nativeGetLogo, nativeInfo, nativeRun, sampleLogo, sampleRom, webBuild } from './native.mjs';
import { startServer } from './static-server.mjs';

const screenshots = path.join(webBuild, 'screenshots');

let server;
let chromium;
let files; // a directory of generated input files

before(async () => {
  mkdirSync(screenshots, { recursive: true });
  files = mkdtempSync(path.join(tmpdir(), 'zozo-e2e-files-'));
  const inputs = {
    'teal.bmp': tealBmp, 'vga.bin': vgaBios(), 'net.rom': optionRom(), 'bad.bmp': badBmps['24 bits per pixel'],
    'nologo.rom': romWithoutLogo(), 'badmodule.rom': romWithBadModule(),
  };
  for (const [name, bytes] of Object.entries(inputs)) writeFileSync(path.join(files, name), bytes);
  server = await startServer(webBuild, 0);
  chromium = await launchBrowser();
});

after(async () => {
  await chromium?.close();
  await server?.close();
  if (files) rmSync(files, { recursive: true, force: true });
});

const input = (name) => path.join(files, name);
const sample = { name: 'sample.rom', bytes: rom };
const logo = { name: 'logo.bmp', bytes: bmp };

// A page at 100 % zoom with a 1280 x 900 window; `intercept` may answer requests itself.
async function openPage(intercept) {
  const page = await chromium.browser.newPage();
  const problems = [];
  page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
  page.on('console', (message) => {
    if (message.type() === 'error') problems.push(`console error: ${message.text()}`);
  });
  page.on('requestfailed', (request) => problems.push(`request failed: ${request.url()}`));
  if (intercept) {
    await page.setRequestInterception(true);
    page.on('request', (request) => {
      if (!intercept(request)) request.continue();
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

// Every RGBA byte of the canvas.
async function canvasPixels(page) {
  const base64 = await page.$eval('[data-role="screen"]', (canvas) => {
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    let binary = '';
    for (let i = 0; i < data.length; i += 0x8000) binary += String.fromCharCode(...data.subarray(i, i + 0x8000));
    return btoa(binary);
  });
  return new Uint8Array(Buffer.from(base64, 'base64'));
}

// The canvas shows the boot screen of the logo the native tool reads out of `image`.
async function assertScreenOf(page, image, what) {
  const { bmp: logoBmp, line } = nativeGetLogo(image);
  assert.deepEqual(screenDifferences(await canvasPixels(page), expectedScreen(parseLogo(logoBmp, line))), [], what);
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

function waitForText(page, selector, pattern) {
  return page.waitForFunction((selector, source) => new RegExp(source).test(document.querySelector(selector).textContent),
    { timeout: 10_000 }, selector, pattern.source);
}

function fieldValue(page, name) {
  return page.$eval(`[data-field="${name}"]`, (element) => element.value);
}

async function typeInto(page, name, value) {
  await page.$eval(`[data-field="${name}"]`, (element) => { element.value = ''; });
  if (value) await page.type(`[data-field="${name}"]`, value);
}

async function setChecked(page, name, checked) {
  if (await page.$eval(`[data-field="${name}"]`, (box) => box.checked) !== checked) await page.click(`[data-field="${name}"]`);
}

async function choose(page, role, file) {
  const element = await page.$(`[data-role="${role}"]`);
  await element.uploadFile(file);
}

async function chooseRom(page, file) {
  await choose(page, 'rom', file);
  await waitForText(page, '[data-role="rom-state"]', new RegExp(`^${path.basename(file).replace('.', '\\.')},`));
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

// Runs a function with its button; resolves to the new download.
async function runForDownload(page, fn) {
  const before = await page.$eval('a[data-role="download"]', (a) => a.href);
  await page.click(`[data-action="${fn}"]`);
  await page.waitForFunction((before) => document.querySelector('a[data-role="download"]').href !== before,
    { timeout: 10_000 }, before);
  return lastDownload(page);
}

// The messages as the page shows them: the native text without its leading blank lines.
const shown = (messages) => messages.replace(/^\n+/, '');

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

// Colours of the default palette the sample logo uses (examples/make_logo.py).
const black = [0, 0, 0, 255];
const cyan = [0, 170, 170, 255];
const yellow = [255, 255, 85, 255];
const lightBlue = [85, 85, 255, 255];

describe('the page on the WebAssembly core', () => {
  let page;
  let downloads;
  before(async () => {
    page = await openPage();
    downloads = mkdtempSync(path.join(tmpdir(), 'zozo-downloads-'));
    const cdp = await chromium.browser.target().createCDPSession();
    await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
  });
  after(async () => {
    await page?.close();
    if (downloads) rmSync(downloads, { recursive: true, force: true });
  });

  test('loads the core from the server and paints an opaque black screen', async () => {
    assert.equal(await page.evaluate(() => document.body.dataset.core), 'ready', await text(page, '[data-role="core-state"]'));
    assert.deepEqual(await pixel(page, 0, 0), black);
    assert.deepEqual(await pixel(page, 639, 479), black);
  });

  test('the map of the sample ROM has the rows and checks of the native INFO', async () => {
    await chooseRom(page, sampleRom);
    const expected = nativeInfo(sample);
    const rows = await page.$$eval('[data-role="map"] tbody tr', (trs) =>
      trs.map((tr) => [...tr.cells].map((td) => td.textContent)));
    assert.deepEqual(rows, infoRows(expected.messages));
    assert.deepEqual(rows.map((row) => [row[1], row[12]]),
      [['-', 'ok'], ['-', 'ok'], ['logo', 'ok'], ['VGA BIOS', 'ok'], ['-', 'ok']]);
    assert.equal(await page.$$eval('[data-role="map"] .check-ok', (cells) => cells.length), 5);
    const entries = await page.$$eval('[data-role="usercode-map"] tbody tr', (trs) =>
      trs.map((tr) => [...tr.cells].map((td) => td.textContent)));
    assert.deepEqual(entries, [['NIC1', '00', '00000800', '05', '000C8000', '06', '00', '00000003']]);
    assert.equal(await text(page, '[data-role="usercode-state"]'), 'Available usercode space: 30608 bytes');
    assert.equal(await text(page, '[data-role="map-state"]'), 'sample.rom, 262144 bytes: system control block at ' +
      'offset 0003E000, first module at FFFC0400; 5 modules.');
    assert.equal(await text(page, '[data-role="info-text"]'), expected.messages);
  });

  test('the screen shows the sample\'s logo as the boot screen does', async () => {
    await waitForScreen(page, { source: 'current', left: 160, top: 180, width: 320, height: 120 });
    await assertScreenOf(page, rom, 'the sample\'s logo');
    assert.deepEqual(await pixel(page, 160 + 74, 180 + 56), cyan, 'a ring of the emblem');
    assert.deepEqual(await pixel(page, 160 + 112, 180 + 10), yellow, 'the top left of the Z');
    assert.deepEqual(await pixel(page, 160 + 100, 180 + 116), lightBlue, 'the line at the bottom');
    assert.deepEqual(await pixel(page, 159, 180), black);
    assert.deepEqual(await pixel(page, 0, 0), black);
  });

  test('a chosen picture is centred, placed by the fields, centred again off the screen', async () => {
    await choose(page, 'bmp', sampleLogo);
    await waitForScreen(page, { source: 'converted', left: 160, top: 180, width: 320, height: 120 });
    await assertScreenOf(page, nativeRun('LOGO', sample, logo).image, 'centred');
    await typeInto(page, 'lx', '24');
    await typeInto(page, 'ly', '40');
    await waitForScreen(page, { left: 24, top: 40 });
    await assertScreenOf(page, nativeRun('LOGO', sample, logo, { lx: '24', ly: '40' }).image, 'at 24, 40');
    assert.deepEqual(await pixel(page, 24 + 112, 40 + 10), yellow);
    assert.match(await text(page, '[data-role="screen-state"]'), /logo\.bmp: 320 × 120 pixels at column 24, row 40/);
    await typeInto(page, 'lx', '700');
    await waitForScreen(page, { left: 160, top: 40 });
    await typeInto(page, 'ly', '480');
    await waitForScreen(page, { left: 160, top: 180 });
  });

  test('dragging the picture and the arrow keys move it in byte columns, within the screen', async () => {
    await page.click('[data-action="centre"]');
    await typeInto(page, 'lx', '24');
    await typeInto(page, 'ly', '40');
    await waitForScreen(page, { left: 24, top: 40 });
    const from = await screenToPage(page, 100, 100);
    const to = await screenToPage(page, 137, 115);
    await page.mouse.move(from.x, from.y);
    await page.mouse.down();
    await page.mouse.move(to.x, to.y, { steps: 5 });
    await page.mouse.up();
    await waitForScreen(page, { left: 56, top: 55 });
    assert.deepEqual([await fieldValue(page, 'lx'), await fieldValue(page, 'ly')], ['56', '55']);
    await assertScreenOf(page, nativeRun('LOGO', sample, logo, { lx: '56', ly: '55' }).image, 'dragged');

    const far = await screenToPage(page, 639, 479);
    await page.mouse.move(to.x, to.y);
    await page.mouse.down();
    await page.mouse.move(far.x, far.y, { steps: 5 });
    await page.mouse.up();
    await waitForScreen(page, { left: 320, top: 360 });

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

  test('with the custom palette the picture\'s own colours show, colour 0 all around it', async () => {
    await choose(page, 'bmp', input('teal.bmp'));
    await waitForText(page, '[data-role="screen-state"]', /^teal\.bmp:/);
    assert.deepEqual(await pixel(page, 0, 0), black, 'the default palette: colour value 0 around the picture');
    await setChecked(page, 'lp', true);
    await waitForText(page, '[data-role="screen-state"]', /custom palette/);
    const teal = [0x10, 0x41, 0x61, 255];
    assert.deepEqual(await pixel(page, 0, 0), teal);
    assert.deepEqual(await pixel(page, 639, 479), teal);
    assert.deepEqual(await pixel(page, 160, 180), teal, 'the picture\'s own background');
    await assertScreenOf(page, nativeRun('LOGO', sample, { name: 'teal.bmp', bytes: tealBmp }, { lp: true }).image,
      'the custom palette');
    await setChecked(page, 'lp', false);
    await choose(page, 'bmp', sampleLogo);
    await waitForText(page, '[data-role="screen-state"]', /^logo\.bmp: .*180\.$/);
  });

  test('LOGO downloads the image the native LOGO writes, with and without position and palette', async () => {
    const cases = [[{ lx: '24', ly: '40' }, false], [{ lx: '24', ly: '40', lp: true }, true], [{}, false]];
    for (const [i, [fields, lp]] of cases.entries()) {
      await typeInto(page, 'lx', fields.lx || '');
      await typeInto(page, 'ly', fields.ly || '');
      await setChecked(page, 'lp', lp);
      const download = await runForDownload(page, 'LOGO');
      const expected = nativeRun('LOGO', sample, logo, fields).image;
      assert.equal(download.name, 'sample-logo.rom');
      assert.match(download.href, /^blob:/);
      assert.ok(download.bytes.equals(expected), JSON.stringify(fields));
      assert.equal(await text(page, '[data-role="messages"]'), 'Done!\n');
      assert.equal(await text(page, '[data-role="status"]'), `LOGO done: sample-logo.rom, ${rom.length} bytes.`);
      if (i === 0) {
        // The browser saves it under its name.
        const saved = path.join(downloads, 'sample-logo.rom');
        for (let n = 0; n < 100 && !existsSync(saved); ++n) await new Promise((resolve) => setTimeout(resolve, 100));
        assert.ok(readFileSync(saved).equals(expected), 'the saved file');
      }
    }
  });

  test('DARK downloads the image the native DARK writes', async () => {
    const download = await runForDownload(page, 'DARK');
    assert.equal(download.name, 'sample-dark.rom');
    assert.ok(download.bytes.equals(nativeRun('DARK', sample, null).image));
    assert.equal(await page.$$eval('a[download]', (links) => links.length), 1);
  });

  test('VGA and USER download the native images; a rejected USER shows the native messages', async () => {
    await page.click('[data-action="VGA"]');
    assert.equal(await text(page, '[data-role="status"]'), 'VGA: choose a VGA BIOS image first.');
    assert.equal(await page.evaluate(() => document.activeElement.dataset.role), 'vga');

    await choose(page, 'vga', input('vga.bin'));
    await waitForText(page, '[data-role="vga-state"]', /^vga\.bin, 24576 bytes\.$/);
    let download = await runForDownload(page, 'VGA');
    assert.equal(download.name, 'sample-vga.rom');
    assert.ok(download.bytes.equals(nativeRun('VGA', sample, { name: 'vga.bin', bytes: vgaBios() }).image));

    const oprom = { name: 'net.rom', bytes: optionRom() };
    const fields = { id: 'NET2', r: '2A', etyp: '0', ltim: '3', etim: '7', la: 'D0000', ent: '10' };
    await choose(page, 'usercode', input('net.rom'));
    await waitForText(page, '[data-role="usercode-file-state"]', /^net\.rom, 2048 bytes\.$/);
    for (const [name, value] of Object.entries(fields)) await typeInto(page, name, value);
    download = await runForDownload(page, 'USER');
    assert.equal(download.name, 'sample-user.rom');
    assert.ok(download.bytes.equals(nativeRun('USER', sample, oprom, fields).image));

    await typeInto(page, 'r', '2AB');
    await page.click('[data-action="USER"]');
    const rejected = nativeRun('USER', sample, oprom, { ...fields, r: '2AB' });
    assert.equal(rejected.code, 1);
    assert.equal(await text(page, '[data-role="messages"]'), shown(rejected.messages));
    assert.equal(await text(page, '[data-role="status"]'), 'USER failed (exit code 1); nothing to download.');
    assert.equal((await lastDownload(page)).href, download.href, 'no new download');
  });

  test('a bad BMP shows the native LOGO messages, and the screen the current logo again', async () => {
    await choose(page, 'bmp', input('bad.bmp'));
    await waitForScreen(page, { source: 'current' });
    const expected = nativeRun('LOGO', sample, { name: 'bad.bmp', bytes: badBmps['24 bits per pixel'] });
    assert.equal(await text(page, '[data-role="messages"]'),
      '24 bits per pixel: only 1-, 4- and 8-bit pictures with a palette are supported\n' +
      'A BMP that works can be made with: convert in.png -colors 16 -type Palette -depth 4 BMP3:out.bmp\n' +
      'ERROR: Invalid BMP file\n');
    assert.equal(await text(page, '[data-role="messages"]'), shown(expected.messages));
    assert.match(await text(page, '[data-role="screen-state"]'), /^bad\.bmp cannot be converted/);
    await assertScreenOf(page, rom, 'the current logo');
    await page.click('[data-action="LOGO"]');
    assert.equal(await text(page, '[data-role="messages"]'), shown(expected.messages));
    assert.equal(await text(page, '[data-role="status"]'), 'LOGO failed (exit code 6); nothing to download.');
  });

  test('a ROM without a logo: the screen and DARK say so, exit code 4', async () => {
    await chooseRom(page, input('nologo.rom'));
    await waitForScreen(page, { source: 'none' });
    assert.match(await text(page, '[data-role="screen-state"]'), /ERROR: BIOS ROM contains no logo$/);
    assert.deepEqual(await pixel(page, 320, 240), black);
    await page.click('[data-action="DARK"]');
    const expected = nativeRun('DARK', { name: 'nologo.rom', bytes: romWithoutLogo() }, null);
    assert.equal(await text(page, '[data-role="messages"]'), shown(expected.messages));
    assert.equal(await text(page, '[data-role="messages"]'), 'ERROR: BIOS ROM contains no logo\n');
    assert.equal(await text(page, '[data-role="status"]'), 'DARK failed (exit code 4); nothing to download.');
  });

  test('a module that fails its check is marked in the map; INFO\'s error is shown', async () => {
    await choose(page, 'bmp', sampleLogo);
    await waitForScreen(page, { source: 'converted' });
    await chooseRom(page, input('badmodule.rom'));
    const expected = nativeInfo({ name: 'badmodule.rom', bytes: romWithBadModule() });
    assert.equal(expected.code, 8);
    const rows = await page.$$eval('[data-role="map"] tbody tr', (trs) =>
      trs.map((tr) => [...tr.cells].map((td) => td.textContent)));
    assert.deepEqual(rows, infoRows(expected.messages));
    assert.equal(await page.$eval('[data-role="map"] tbody tr:last-child td:last-child', (td) => td.className), 'check-bad');
    assert.equal(await text(page, '[data-role="messages"]'), shown(expected.messages));
    assert.match(await text(page, '[data-role="messages"]'), /ERROR: BIOS ROM contains modules that fail their check\n$/);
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
    await drop('rom-drop', 'dropped.bin', rom.toString('base64'));
    await page.waitForFunction(() => document.querySelector('[data-role="rom-state"]').textContent === 'dropped.bin, 262144 bytes.');
    assert.match(await text(page, '[data-role="map-state"]'), /^dropped\.bin, 262144 bytes: .*; 5 modules\.$/);
    await drop('bmp-drop', 'dropped.bmp', bmp.toString('base64'));
    await waitForScreen(page, { source: 'converted', left: 160, top: 180 });
    assert.equal(await page.$eval('[data-role="bmp"]', (element) => element.files[0].name), 'dropped.bmp');
    const download = await runForDownload(page, 'LOGO');
    assert.equal(download.name, 'dropped-logo.bin');
    assert.ok(download.bytes.equals(nativeRun('LOGO', sample, logo).image));
  });

  test('has had no script errors', () => {
    assert.deepEqual(page.problems, []);
  });
});

describe('the page as a user first sees it at work', () => {
  test('fits the window at 100 % and at 200 % zoom (screenshots)', async () => {
    const page = await openPage();
    try {
      await chooseRom(page, sampleRom);
      await choose(page, 'bmp', sampleLogo);
      await waitForScreen(page, { source: 'converted', left: 160, top: 180 });
      await runForDownload(page, 'LOGO');
      await assertFitsWindow(page);
      await page.screenshot({ path: path.join(screenshots, 'page-top.png'), clip: { x: 0, y: 0, width: 1280, height: 980 } });
      await screenshot(page, 'page-100.png');
      await page.setViewport(zoom200);
      await assertFitsWindow(page);
      await screenshot(page, 'page-200.png');
      assert.deepEqual(page.problems, []);
    } finally {
      await page.close();
    }
  });
});

describe('a page whose core cannot be loaded', () => {
  test('says so, and so does every use of the core', async () => {
    const page = await openPage((request) => {
      if (new URL(request.url()).pathname !== '/zozo.wasm') return false;
      request.respond({ status: 404, contentType: 'text/plain', body: 'Not found\n' });
      return true;
    });
    try {
      assert.equal(await page.evaluate(() => document.body.dataset.core), 'error');
      assert.match(await text(page, '[data-role="core-state"]'), /^The ZOZO core could not be loaded: /);
      await chooseRom(page, sampleRom);
      assert.match(await text(page, '[data-role="map-state"]'), /could not be loaded/);
      await page.click('[data-action="DARK"]');
      assert.match(await text(page, '[data-role="messages"]'), /^The ZOZO core could not be loaded: /);
      assert.equal(await page.$eval('[data-role="download"]', (a) => a.hidden), true);
    } finally {
      await page.close();
    }
  });
});
