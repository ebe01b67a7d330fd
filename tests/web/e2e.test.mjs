// End-to-end test of the built page in headless chromium, served by the local
// static server, on the WebAssembly core: the map, the painted screen, the
// working image and its downloads, the answers, each compared with the
// native tool. Every group runs in a browser context of its own (its own
// service worker and IndexedDB).

import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import {
  cpSync, existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync,
} from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { launchBrowser } from './browser.mjs';
import {
  badBmps, bmp, expectedScreen, gradient, noiseBmp, optionRom, parseLogo, rgbPng, rom, romWithBadModule,
  romWithoutLogo, screenDifferences, tealBmp, vgaBios,
} from './fixtures.mjs';
import {
  infoRows, moduleChain, nativeGetLogo, nativeGetVga, nativeInfo, nativeRun, runNative, sampleLogo, sampleRom, webBuild,
  withTempDir,
} from './native.mjs';
import { startServer } from './static-server.mjs';

const screenshots = path.join(webBuild, 'screenshots');

// A picture of many colours wider than the screen, for -fit.
const gradientPicture = gradient(720, 120);
const gradientPng = rgbPng(gradientPicture.width, gradientPicture.height, gradientPicture.rgb);

let server;
let chromium;
let files; // a directory of generated input files

before(async () => {
  mkdirSync(screenshots, { recursive: true });
  files = mkdtempSync(path.join(tmpdir(), 'zozo-e2e-files-'));
  const inputs = {
    'teal.bmp': tealBmp, 'vga.bin': vgaBios(), 'net.rom': optionRom(), 'bad.bmp': badBmps['two colour planes'],
    'gradient.png': gradientPng,
    'nologo.rom': romWithoutLogo(), 'badmodule.rom': romWithBadModule(), 'noise.bmp': noiseBmp(),
    'notes.txt': Buffer.from('Shopping: milk, eggs, tea\n'),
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
const vga = { name: 'vga.bin', bytes: vgaBios() };
const oprom = { name: 'net.rom', bytes: optionRom() };
const userFields = { id: 'NET2', r: '2A', etyp: '0', ltim: '3', etim: '7', la: 'D0000', ent: '10' };

const desktop = { width: 1280, height: 800, deviceScaleFactor: 1 };
const phone = { width: 390, height: 844, deviceScaleFactor: 1, isMobile: true, hasTouch: true };

// A page in a fresh browser context, loaded, its core ready or failed.
async function openPage({ viewport = desktop, url = server.url } = {}) {
  const context = await chromium.browser.createBrowserContext();
  const page = await context.newPage();
  const problems = [];
  page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
  page.on('console', (message) => {
    if (message.type() === 'error') problems.push(`console error: ${message.text()}`);
  });
  page.on('requestfailed', (request) => problems.push(`request failed: ${request.url()}`));
  await page.setViewport(viewport);
  await page.goto(url, { waitUntil: 'load' });
  await page.waitForSelector('body[data-core="ready"], body[data-core="error"], body[data-core="file"]');
  page.problems = problems;
  page.closeAll = () => context.close();
  return page;
}

// Saves the context's downloads into a new directory; returns its path.
async function saveDownloads(page) {
  const dir = mkdtempSync(path.join(tmpdir(), 'zozo-downloads-'));
  const cdp = await chromium.browser.target().createCDPSession();
  await cdp.send('Browser.setDownloadBehavior',
    { behavior: 'allow', downloadPath: dir, browserContextId: page.browserContext().id });
  return dir;
}

async function savedFile(dir, name) {
  const file = path.join(dir, name);
  for (let n = 0; n < 100 && !existsSync(file); ++n) await new Promise((resolve) => setTimeout(resolve, 100));
  return readFileSync(file);
}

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

// Waits until the text of `selector` matches; a timeout says what it held.
async function waitForText(page, selector, pattern) {
  try {
    await page.waitForFunction((selector, source) => new RegExp(source).test(document.querySelector(selector).textContent),
      { timeout: 10_000 }, selector, pattern.source);
  } catch (error) {
    throw new Error(`${selector} never matched ${pattern}: it holds ${JSON.stringify(await text(page, selector))}`);
  }
}

function fieldValue(page, name) {
  return page.$eval(`[data-field="${name}"]`, (element) => element.value);
}

async function typeInto(page, name, value) {
  await page.$eval(`[data-field="${name}"]`, (element) => { element.value = ''; element.dispatchEvent(new Event('input')); });
  if (value) await page.type(`[data-field="${name}"]`, value);
}

// Sets a field's text at once, as a paste does.
async function setField(page, name, value) {
  await page.$eval(`[data-field="${name}"]`, (element, value) => {
    element.value = value;
    element.dispatchEvent(new Event('input'));
  }, value);
}

async function setChecked(page, name, checked) {
  const selector = `[data-field="${name}"]`;
  if (await page.$eval(selector, (box) => box.checked) === checked) return;
  // Into the middle of the window first, away from the status bar at its foot.
  await page.$eval(selector, (box) => box.scrollIntoView({ block: 'center' }));
  await page.click(selector);
}

async function openDescriptor(page) {
  await page.$eval('[data-role="descriptor"]', (details) => { details.open = true; });
}

async function choose(page, role, file) {
  const element = await page.$(`[data-role="${role}"]`);
  await element.uploadFile(file);
}

const escaped = (name) => name.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

async function chooseRom(page, file) {
  await choose(page, 'rom', file);
  await waitForText(page, '[data-role="rom-state"]', new RegExp(`^${escaped(path.basename(file))}[,:]`));
}

// Presses an action's button and waits until the page has its answer.
async function press(page, action) {
  // Into the middle of the window first, away from the status bar at its foot.
  await page.$eval(`[data-action="${action}"]`, (button) => button.scrollIntoView({ block: 'center' }));
  await page.click(`[data-action="${action}"]`);
  await page.waitForFunction(() => !document.body.hasAttribute('aria-busy'), { timeout: 20_000 });
}

// The bytes behind a link (a blob URL) and its download name.
async function linkFile(page, selector) {
  const found = await page.$eval(selector, async (a) => {
    const bytes = new Uint8Array(await (await fetch(a.href)).arrayBuffer());
    let binary = '';
    for (let i = 0; i < bytes.length; i += 0x8000) binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    return { name: a.download, href: a.href, hidden: a.hidden, base64: btoa(binary) };
  });
  return { ...found, bytes: Buffer.from(found.base64, 'base64') };
}

const download = (page) => linkFile(page, 'a[data-role="download"]');

// The answer in an action's panel and the status bar: { state, text } each.
async function answers(page, panel) {
  return page.evaluate((panel) => {
    const box = panel && document.querySelector(`[data-panel="${panel}"] [data-role="result"]`);
    const status = document.querySelector('[data-role="status"]');
    return {
      result: box ? { state: box.hidden ? null : box.dataset.state || null, text: box.textContent } : null,
      status: { state: status.dataset.state, text: document.querySelector('[data-role="status-text"]').textContent },
      download: !document.querySelector('a[data-role="download"]').hidden,
    };
  }, panel);
}

function historyItems(page) {
  return page.$$eval('[data-role="history"] li', (items) => items.map((li) => ({
    text: li.firstChild.textContent, current: li.getAttribute('aria-current') === 'step', undone: li.dataset.state === 'undone',
  })));
}

// The messages as the page shows them: the native text without its leading blank lines.
const shown = (messages) => messages.replace(/^\n+/, '');

const grouped = (n) => n.toLocaleString('en-US');

// The logo module's payload size and footprint in an image, read from its header.
function logoSizes(image) {
  const module = moduleChain(image).find((m) => m.id >> 8 === 0x4c);
  const header = Buffer.from(image).subarray(module.offset, module.offset + 27);
  return { payload: header.readUInt32LE(19), footprint: header.readUInt32LE(23) };
}

// Where a point of the 640 x 480 screen is in the page, for the mouse.
async function screenToPage(page, x, y) {
  const rect = await page.$eval('[data-role="screen"]', (canvas) => {
    const r = canvas.getBoundingClientRect();
    return { left: r.left, top: r.top, width: r.width, height: r.height };
  });
  return { x: rect.left + ((x + 0.5) * rect.width) / 640, y: rect.top + ((y + 0.5) * rect.height) / 480 };
}

async function assertNoSidewaysScrolling(page) {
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

// The selectors whose boxes lie wholly inside the window, of those given.
function inView(page, selectors) {
  return page.evaluate((selectors) => selectors.filter((selector) => {
    const r = document.querySelector(selector).getBoundingClientRect();
    return r.width > 0 && r.top >= 0 && r.left >= 0 && r.bottom <= window.innerHeight && r.right <= window.innerWidth;
  }), selectors);
}

// A screenshot of the window: on a desktop from the top (the screen, the
// actions and the status bar), on a phone where the last action left it.
async function shot(page, name) {
  if (name.startsWith('desktop')) await page.evaluate(() => window.scrollTo(0, 0));
  await page.screenshot({ path: path.join(screenshots, `${name}.png`) });
}

// Colours of the default palette the sample logo uses (examples/make_logo.py).
const black = [0, 0, 0, 255];
const cyan = [0, 170, 170, 255];
const yellow = [255, 255, 85, 255];
const lightBlue = [85, 85, 255, 255];

describe('the screen and the map on the WebAssembly core', () => {
  let page;
  before(async () => { page = await openPage(); });
  after(async () => { await page?.closeAll(); });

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
    // The listing's columns with the check, then the module's Download and Remove.
    assert.deepEqual(entries, [['NIC1', '00', '00000800', '05', '000C8000', '06', '00', '00000003', 'ok', 'DownloadRemove']]);
    assert.equal(await text(page, '[data-role="usercode-state"]'), 'Available usercode space: 30608 bytes');
    assert.equal(await text(page, '[data-role="map-state"]'), 'sample.rom, 262144 bytes: system control block at ' +
      'offset 0003E000, first module at FFFC0400; 5 modules.');
    assert.equal(await text(page, '[data-role="info-text"]'), expected.messages);
    assert.equal(await text(page, '[data-role="rom-state"]'), 'sample.rom, 262144 bytes.');
  });

  test('the screen shows the sample\'s logo as the boot screen does', async () => {
    await waitForScreen(page, { source: 'current', left: 160, top: 180, width: 320, height: 120 });
    await assertScreenOf(page, rom, 'the sample\'s logo');
    assert.deepEqual(await pixel(page, 160 + 74, 180 + 56), cyan, 'a ring of the emblem');
    assert.deepEqual(await pixel(page, 160 + 112, 180 + 10), yellow, 'the top left of the Z');
    assert.deepEqual(await pixel(page, 160 + 100, 180 + 116), lightBlue, 'the line at the bottom');
    assert.deepEqual(await pixel(page, 159, 180), black);
  });

  test('a chosen picture is centred and placed by the fields; only what the command line refuses is refused', async () => {
    await choose(page, 'bmp', sampleLogo);
    await waitForScreen(page, { source: 'converted', left: 160, top: 180, width: 320, height: 120 });
    await assertScreenOf(page, nativeRun('LOGO', sample, logo).image, 'centred');
    await waitForText(page, '[data-role="screen-state"]',
      /^logo\.bmp: 320 × 120 pixels at column 160, row 180\.\nLogo 320 x 120 at left 160, top 180, BMP 4-bit, 16 colours reduced to the standard colours$/);
    await typeInto(page, 'lx', '24');
    await typeInto(page, 'ly', '40');
    await waitForScreen(page, { left: 24, top: 40 });
    await assertScreenOf(page, nativeRun('LOGO', sample, logo, { lx: '24', ly: '40' }).image, 'at 24, 40');
    assert.match(await text(page, '[data-role="screen-state"]'), /logo\.bmp: 320 × 120 pixels at column 24, row 40/);

    // Not a number: refused at the field in the command line's words.
    const cases = [
      ['lx', '12e', '-lx12e: -lx takes only decimal digits, no sign'],
      ['ly', '-3', '-ly-3: -ly takes only decimal digits, no sign'],
    ];
    for (const [name, value, why] of cases) {
      assert.ok(nativeRun('LOGO', sample, logo, { [name]: value }).messages.includes(`\n${why}\n`), 'the native words');
      await setField(page, name, value);
      await waitForText(page, `[data-role="${name}-problem"]`, new RegExp(`^${escaped(why)}$`));
      assert.equal(await page.$eval(`[data-field="${name}"]`, (e) => e.getAttribute('aria-invalid')), 'true');
      await page.waitForSelector('[data-role="fit"][data-state="none"]');
      assert.equal(await page.$eval('[data-role="fit"]', (e) => e.dataset.fits ?? null), null, `${value}: no fit figure`);
      // LOGO does not run: the history stays empty and the panel says why.
      await press(page, 'LOGO');
      const { result } = await answers(page, 'logo');
      assert.equal(result.state, 'error');
      assert.equal(result.text, `LOGO does not run until the position is right: ${why}`);
      assert.equal(await page.evaluate(() => document.activeElement.dataset.field), name);
      assert.deepEqual(await historyItems(page), []);
      assert.deepEqual(await page.$eval('[data-role="screen"]', (c) => [c.dataset.left, c.dataset.top]), ['24', '40'],
        'the screen keeps the last good position');
      await setField(page, name, name === 'lx' ? '24' : '40');
      await waitForText(page, `[data-role="${name}-problem"]`, /^$/);
      assert.equal((await answers(page, 'logo')).result.state, null, 'the answer about the field is gone');
      await page.waitForSelector('[data-role="fit"][data-fits="yes"]');
    }

    // Past the screen: taken as the command line takes it, centred, with its warning by the fields.
    await setField(page, 'lx', '700');
    await waitForScreen(page, { left: 160, top: 40 });
    const centred = nativeRun('LOGO', sample, logo, { lx: '700', ly: '40' });
    assert.equal(centred.code, 0);
    const warning = centred.messages.split('\n').find((line) => line.startsWith('Warning: '));
    assert.equal(warning, 'Warning: -lx700 is past the screen; the logo is centred');
    await waitForText(page, '[data-role="position-warning"]', new RegExp(`^${escaped(warning)}$`));
    assert.equal(await text(page, '[data-role="lx-problem"]'), '');
    await assertScreenOf(page, centred.image, 'centred across');
    await setField(page, 'lx', '24');
    await waitForScreen(page, { left: 24, top: 40 });
  });

  test('dragging the picture and the arrow keys move it in byte columns, within the screen', async () => {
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
    await assertScreenOf(page, nativeRun('LOGO', sample, { name: 'teal.bmp', bytes: tealBmp }, { lp: true }).image,
      'the custom palette');
    await setChecked(page, 'lp', false);
  });

  test('LOGO of a PNG gives the command line\'s image byte for byte, with -fit and -dither', async () => {
    const png = { name: 'gradient.png', bytes: gradientPng };
    await typeInto(page, 'lx', '0');
    await typeInto(page, 'ly', '40');
    await choose(page, 'bmp', input('gradient.png'));
    await waitForText(page, '[data-role="bmp-state"]', /^gradient\.png: Invalid BMP file\nThe picture is 720 x 120: at most 640 x 480 fits the screen \(-fit scales it down\)$/);
    await setChecked(page, 'fit', true);
    await setChecked(page, 'dither', true);
    await waitForText(page, '[data-role="screen-state"]', /\nLogo 640 x 107 at left 0, top 40, PNG RGB, scaled from 720 x 120 to 640 x 107, [\d,]+ colours reduced to the standard colours \(dithered\)/);
    await waitForScreen(page, { source: 'converted', left: 0, top: 40, width: 640, height: 107 });
    const expected = nativeRun('LOGO', sample, png, { lx: '0', ly: '40', fit: true, dither: true });
    assert.equal(expected.code, 0, expected.messages);
    await assertScreenOf(page, expected.image, 'the PNG scaled and dithered');
    await press(page, 'LOGO');
    assert.ok((await download(page)).bytes.equals(expected.image), 'the working image after LOGO of the PNG');
    assert.deepEqual((await historyItems(page)).map((item) => item.text), ['LOGO gradient.png at 0, 40, -dither -fit']);
    await press(page, 'undo');
    await setChecked(page, 'dither', false);
    await setChecked(page, 'fit', false);
    await typeInto(page, 'lx', '24');
  });

  test('a JPEG goes through the browser\'s decoder: LOGO gives the image of a PNG of the decoded pixels', async () => {
    // A JPEG the browser writes, and the pixels it decodes it to, composed over black.
    const made = await page.evaluate(async () => {
      const canvas = new OffscreenCanvas(200, 96);
      const context = canvas.getContext('2d');
      const fill = context.createLinearGradient(0, 0, 200, 96);
      fill.addColorStop(0, '#c02040');
      fill.addColorStop(1, '#20e0a0');
      context.fillStyle = fill;
      context.fillRect(0, 0, 200, 96);
      const jpeg = new Uint8Array(await (await canvas.convertToBlob({ type: 'image/jpeg', quality: 0.9 })).arrayBuffer());
      const bitmap = await createImageBitmap(new Blob([jpeg]), { colorSpaceConversion: 'none', premultiplyAlpha: 'none' });
      const back = new OffscreenCanvas(bitmap.width, bitmap.height).getContext('2d');
      back.fillStyle = '#000';
      back.fillRect(0, 0, bitmap.width, bitmap.height);
      back.drawImage(bitmap, 0, 0);
      const rgba = back.getImageData(0, 0, bitmap.width, bitmap.height).data;
      const rgb = new Uint8Array(bitmap.width * bitmap.height * 3);
      for (let i = 0, j = 0; i < rgba.length; i += 4, j += 3) rgb.set(rgba.subarray(i, i + 3), j);
      const text = (bytes) => {
        let binary = '';
        for (let i = 0; i < bytes.length; i += 0x8000) binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
        return btoa(binary);
      };
      return { jpeg: text(jpeg), rgb: text(rgb), width: bitmap.width, height: bitmap.height };
    });
    const jpeg = Buffer.from(made.jpeg, 'base64');
    assert.deepEqual([...jpeg.subarray(0, 3)], [0xff, 0xd8, 0xff], 'a JPEG file');
    writeFileSync(input('gradient.jpg'), jpeg);
    const expected = nativeRun('LOGO', sample,
      { name: 'decoded.png', bytes: rgbPng(made.width, made.height, new Uint8Array(Buffer.from(made.rgb, 'base64'))) },
      { lx: '24', ly: '40', lp: true });
    assert.equal(expected.code, 0, expected.messages);
    // The command line takes no JPEG.
    assert.match(nativeRun('LOGO', sample, { name: 'gradient.jpg', bytes: jpeg }).messages,
      /gradient\.jpg is a JPEG picture: LOGO reads PNG and BMP files \(convert gradient\.jpg gradient\.png\)/);

    await choose(page, 'bmp', input('gradient.jpg'));
    await setChecked(page, 'lp', true);
    await waitForText(page, '[data-role="screen-state"]', /\nLogo 200 x 96 at left 24, top 40, JPEG, [\d,]+ colours reduced to a custom palette of 16$/);
    await waitForScreen(page, { source: 'converted', left: 24, top: 40, width: 200, height: 96 });
    await assertScreenOf(page, expected.image, 'the JPEG');
    await press(page, 'LOGO');
    assert.ok((await download(page)).bytes.equals(expected.image), 'the working image after LOGO of the JPEG');
    await press(page, 'undo');
    await setChecked(page, 'lp', false);
  });

  test('a bad BMP is said at the picture input with the native LOGO messages; the screen shows the logo', async () => {
    await choose(page, 'bmp', input('bad.bmp'));
    await waitForScreen(page, { source: 'current' });
    const expected = nativeRun('LOGO', sample, { name: 'bad.bmp', bytes: badBmps['two colour planes'] });
    await waitForText(page, '[data-role="bmp-state"]', /^bad\.bmp: Invalid BMP file/);
    assert.equal(await text(page, '[data-role="bmp-state"]'), 'bad.bmp: Invalid BMP file\n2 colour planes: there must be 1');
    assert.equal(await text(page, '[data-role="messages"]'), shown(expected.messages));
    assert.match(await text(page, '[data-role="screen-state"]'), /^bad\.bmp cannot be converted/);
    await assertScreenOf(page, rom, 'the current logo');
    await press(page, 'LOGO');
    assert.equal(await text(page, '[data-role="messages"]'), shown(expected.messages));
    const { result, status } = await answers(page, 'logo');
    assert.deepEqual([result.state, status.state], ['error', 'error']);
    assert.equal(status.text, 'LOGO bad.bmp: Invalid BMP file (2 colour planes: there must be 1). The working image is ' +
      'unchanged.');
  });

  test('a ROM without a logo: the screen and DARK say so, exit code 4', async () => {
    await chooseRom(page, input('nologo.rom'));
    await waitForScreen(page, { source: 'none' });
    assert.match(await text(page, '[data-role="screen-state"]'), /ERROR: BIOS ROM contains no logo$/);
    await press(page, 'DARK');
    const expected = nativeRun('DARK', { name: 'nologo.rom', bytes: romWithoutLogo() }, null);
    assert.equal(await text(page, '[data-role="messages"]'), shown(expected.messages));
    const { result, status } = await answers(page, 'logo');
    assert.deepEqual([result.state, status.text], ['error', 'DARK: BIOS ROM contains no logo. The working image is unchanged.']);
  });

  test('a module that fails its check is marked in the map; INFO\'s error is shown', async () => {
    await choose(page, 'bmp', sampleLogo);
    await chooseRom(page, input('badmodule.rom'));
    const expected = nativeInfo({ name: 'badmodule.rom', bytes: romWithBadModule() });
    assert.equal(expected.code, 8);
    const rows = await page.$$eval('[data-role="map"] tbody tr', (trs) =>
      trs.map((tr) => [...tr.cells].map((td) => td.textContent)));
    assert.deepEqual(rows, infoRows(expected.messages));
    assert.equal(await page.$eval('[data-role="map"] tbody tr:last-child td:last-child', (td) => td.className), 'check-bad');
    assert.equal(await text(page, '[data-role="messages"]'), shown(expected.messages));
    const { status } = await answers(page);
    assert.deepEqual(status, { state: 'warning', text: 'badmodule.rom is the working image; INFO finds a problem: ' +
      'BIOS ROM contains modules that fail their check.' });
  });

  test('has had no script errors', () => {
    assert.deepEqual(page.problems, []);
  });
});

// The chain the issue asks for, on the page and on the command line: LOGO,
// VGA, USER, each on the image the one before made.
const nativeChain = (() => {
  let memo;
  return () => {
    if (memo) return memo;
    const logoImage = nativeRun('LOGO', sample, logo, { lx: '24', ly: '40', lp: true }).image;
    const vgaImage = nativeRun('VGA', { name: 'sample.rom', bytes: logoImage }, vga).image;
    const userImage = nativeRun('USER', { name: 'sample.rom', bytes: vgaImage }, oprom, userFields).image;
    memo = { logoImage, vgaImage, userImage };
    return memo;
  };
})();

const chainLabels = [
  'LOGO logo.bmp at 24, 40, -lp', 'VGA vga.bin', 'USER net.rom -idNET2 -r2A -etyp0 -ltim3 -etim7 -laD0000 -ent10',
];

// Runs the chain on a page, with a screenshot of each step named after `size`.
async function runChain(page, size) {
  const expected = nativeChain();
  await page.click('[data-action="sample"]');
  await waitForText(page, '[data-role="rom-state"]', /^sample\.rom, 262144 bytes\.$/);
  await shot(page, `${size}-1-loaded`);
  await choose(page, 'bmp', sampleLogo);
  await typeInto(page, 'lx', '24');
  await typeInto(page, 'ly', '40');
  await setChecked(page, 'lp', true);
  await waitForScreen(page, { source: 'converted', left: 24, top: 40 });
  await page.waitForSelector('[data-role="fit"][data-fits="yes"]');
  await shot(page, `${size}-2-picture`);
  await press(page, 'LOGO');
  assert.ok((await download(page)).bytes.equals(expected.logoImage), 'the working image after LOGO');
  await shot(page, `${size}-3-logo`);
  await choose(page, 'vga', input('vga.bin'));
  await waitForText(page, '[data-role="vga-state"]', /^vga\.bin, 24576 bytes\.$/);
  await press(page, 'VGA');
  assert.ok((await download(page)).bytes.equals(expected.vgaImage), 'the working image after VGA');
  await shot(page, `${size}-4-vga`);
  await choose(page, 'usercode', input('net.rom'));
  await waitForText(page, '[data-role="usercode-file-state"]', /^net\.rom, 2048 bytes\.$/);
  await openDescriptor(page);
  for (const [name, value] of Object.entries(userFields)) await typeInto(page, name, value);
  await press(page, 'USER');
  assert.ok((await download(page)).bytes.equals(expected.userImage), 'the working image after USER');
  await shot(page, `${size}-5-user`);
  return expected;
}

describe('the working image', () => {
  let page;
  let downloads;
  before(async () => {
    page = await openPage();
    downloads = await saveDownloads(page);
  });
  after(async () => {
    await page?.closeAll();
    if (downloads) rmSync(downloads, { recursive: true, force: true });
  });

  test('LOGO, VGA, USER, Undo, Redo and Download give the native chain\'s images byte for byte', async () => {
    const expected = await runChain(page, 'desktop');
    assert.deepEqual(readdirSync(downloads), [], 'no step downloads by itself');
    assert.deepEqual((await historyItems(page)).map((item) => item.text), chainLabels);
    assert.deepEqual((await answers(page, 'user')).result,
      { state: 'ok', text: `${chainLabels[2]}: done.` });
    assert.equal(await page.$eval('[data-panel="user"] [data-role="result"]', (box) => box.querySelector('pre')), null,
      '"Done!" alone is not shown as a message');
    // The map is INFO of the working image.
    const rows = await page.$$eval('[data-role="map"] tbody tr', (trs) =>
      trs.map((tr) => [...tr.cells].map((td) => td.textContent)));
    assert.deepEqual(rows, infoRows(nativeInfo({ name: 'sample.rom', bytes: expected.userImage }).messages));
    assert.equal(await page.$$eval('[data-role="usercode-map"] tbody tr', (trs) => trs.length), 2);
    assert.match(await text(page, '[data-role="map-state"]'), /^sample\.rom after 3 steps, 262144 bytes: /);

    await press(page, 'undo');
    assert.ok((await download(page)).bytes.equals(expected.vgaImage), 'Undo: the image after VGA');
    assert.deepEqual(await historyItems(page), [
      { text: chainLabels[0], current: false, undone: false },
      { text: chainLabels[1], current: true, undone: false },
      { text: chainLabels[2], current: false, undone: true },
    ]);
    assert.equal(await page.$$eval('[data-role="usercode-map"] tbody tr', (trs) => trs.length), 1, 'the map follows');
    assert.deepEqual((await answers(page, 'user')).result.state, null, 'USER\'s answer spoke of the image before');
    await shot(page, 'desktop-6-undo');
    assert.equal((await answers(page)).status.text,
      `Undone: ${chainLabels[2]}. The working image is as after ${chainLabels[1]}.`);

    await press(page, 'redo');
    const last = await download(page);
    assert.ok(last.bytes.equals(expected.userImage), 'Redo: the image after USER');
    assert.equal(last.name, 'sample-zozo.rom');
    assert.equal(await page.$eval('[data-action="redo"]', (b) => b.disabled), true);
    await page.click('[data-action="download"]');
    assert.ok((await savedFile(downloads, 'sample-zozo.rom')).equals(expected.userImage), 'the saved file');
  });

  test('GETLOGO and GETVGA give what the native GETLOGO and GETVGA write of the working image', async () => {
    const image = nativeChain().userImage;
    await press(page, 'GETLOGO');
    const logoFile = await linkFile(page, '[data-panel="logo"] a[data-role="file-download"]');
    const native = nativeGetLogo(image);
    assert.equal(logoFile.name, 'sample-logo.bmp');
    assert.ok(logoFile.bytes.equals(native.bmp), 'the BMP');
    assert.ok((await savedFile(downloads, 'sample-logo.bmp')).equals(native.bmp), 'saved as it is offered');
    const { result } = await answers(page, 'logo');
    assert.equal(result.state, 'ok');
    assert.match(result.text, /^GETLOGO: the working image's logo, sample-logo\.bmp, 19,318 bytes\. Logo 320 x 120 at left 24, top 40: LOGO \.\.\. -lx24 -ly40 -lp\./);
    assert.ok(native.line.includes('Logo 320 x 120 at left 24, top 40: LOGO ... -lx24 -ly40 -lp'));

    // As a PNG, as the command line writes it to a name ending in .png.
    await setChecked(page, 'png', true);
    await press(page, 'GETLOGO');
    const pngFile = await linkFile(page, '[data-panel="logo"] a[data-role="file-download"]');
    assert.equal(pngFile.name, 'sample-logo.png');
    assert.ok(pngFile.bytes.equals(nativeGetLogo(image, 'logo.png').bmp), 'the PNG');
    await setChecked(page, 'png', false);

    await press(page, 'GETVGA');
    const vgaFile = await linkFile(page, '[data-panel="vga"] a[data-role="file-download"]');
    assert.equal(vgaFile.name, 'sample-vga.bin');
    assert.ok(vgaFile.bytes.equals(nativeGetVga(image)));
    assert.ok(vgaFile.bytes.equals(vga.bytes), 'the VGA BIOS put in by the chain');
  });

  test('a reload restores the working image, its history, the files and the fields; Start over clears them', async () => {
    await page.reload({ waitUntil: 'load' });
    await page.waitForSelector('body[data-core="ready"]');
    await page.waitForFunction(() => document.querySelectorAll('[data-role="history"] li').length === 3);
    assert.deepEqual((await historyItems(page)).map((item) => [item.text, item.current]),
      chainLabels.map((label, i) => [label, i === 2]));
    assert.ok((await download(page)).bytes.equals(nativeChain().userImage));
    assert.deepEqual(await Promise.all(['lx', 'ly', 'id', 'r', 'la'].map((name) => fieldValue(page, name))),
      ['24', '40', 'NET2', '2A', 'D0000']);
    assert.equal(await page.$eval('[data-field="lp"]', (box) => box.checked), true);
    assert.equal(await page.$eval('[data-role="bmp"]', (element) => element.files[0].name), 'logo.bmp');
    assert.equal(await text(page, '[data-role="rom-state"]'), 'sample.rom, 262144 bytes.');
    await waitForScreen(page, { source: 'converted', left: 24, top: 40 });
    await press(page, 'undo');
    assert.ok((await download(page)).bytes.equals(nativeChain().vgaImage), 'Undo works on the restored history');

    await press(page, 'start-over');
    assert.deepEqual(await historyItems(page), []);
    assert.equal(await text(page, '[data-role="rom-state"]'), 'No ROM image chosen.');
    assert.equal(await page.$eval('a[data-role="download"]', (a) => a.hidden), true);
    await page.reload({ waitUntil: 'load' });
    await page.waitForSelector('body[data-core="ready"]');
    await waitForText(page, '[data-role="status-text"]', /^Choose a ROM image, or use the sample ROM\.$/);
    assert.deepEqual(await historyItems(page), []);
    assert.equal(await fieldValue(page, 'lx'), '');
    assert.equal(await page.$eval('[data-role="bmp"]', (element) => element.files.length), 0);
  });

  test('has had no script errors', () => {
    assert.deepEqual(page.problems, []);
  });
});

// Runs the native tool on `image` (as sample.rom) and gives what it wrote
// under `output`: a file's bytes, or a folder's files by name.
function nativeWrite(image, fn, output, args = []) {
  return withTempDir((dir) => {
    writeFileSync(path.join(dir, 'sample.rom'), image);
    const run = runNative([fn, 'sample.rom', output, ...args, '-n'], dir);
    assert.equal(run.code, 0, `native ${fn}: ${run.stdout}`);
    const target = path.join(dir, output);
    if (!statSync(target).isDirectory()) return readFileSync(target);
    return Object.fromEntries(readdirSync(target).map((name) => [name, readFileSync(path.join(target, name))]));
  });
}

// Presses the button `selector` finds and waits until the page has its answer.
async function pressAt(page, selector) {
  await page.$eval(selector, (button) => button.scrollIntoView({ block: 'center' }));
  await page.click(selector);
  await page.waitForFunction(() => !document.body.hasAttribute('aria-busy'), { timeout: 20_000 });
}

const moduleRow = (n, action) => `[data-role="usercode-map"] tbody tr:nth-child(${n}) button[data-action="${action}"]`;

describe('usercode modules and everything at once', () => {
  let page;
  let downloads;
  before(async () => {
    page = await openPage();
    downloads = await saveDownloads(page);
  });
  after(async () => {
    await page?.closeAll();
    if (downloads) rmSync(downloads, { recursive: true, force: true });
  });

  test('Download, Remove and Extract everything give what the native GETUSER, DELUSER and EXTRACT write', async () => {
    await page.click('[data-action="sample"]');
    await waitForText(page, '[data-role="rom-state"]', /^sample\.rom, 262144 bytes\.$/);
    // A second module NIC1 after the sample's own: now the place among them counts.
    await choose(page, 'usercode', input('net.rom'));
    await waitForText(page, '[data-role="usercode-file-state"]', /^net\.rom, 2048 bytes\.$/);
    await openDescriptor(page);
    await typeInto(page, 'id', 'NIC1');
    await press(page, 'USER');
    const twice = nativeRun('USER', sample, oprom, { id: 'NIC1' }).image;
    assert.ok((await download(page)).bytes.equals(twice), 'the working image with two modules NIC1');
    const buttons = await page.$$eval('[data-role="usercode-map"] tbody tr', (trs) => trs.map((tr) =>
      [...tr.querySelectorAll('button')].map((b) => [b.dataset.action, b.dataset.id, b.dataset.at, b.textContent])));
    assert.deepEqual(buttons, [1, 2].map((at) => [['GETUSER', 'NIC1', String(at), 'Download'],
      ['DELUSER', 'NIC1', String(at), 'Remove']]));

    // Download: the second module NIC1, as GETUSER -at2 writes it.
    await pressAt(page, moduleRow(2, 'GETUSER'));
    const module = await linkFile(page, '[data-panel="user"] a[data-role="file-download"]');
    assert.equal(module.name, 'sample-user-NIC1-01.bin');
    const nativeModule = nativeWrite(twice, 'GETUSER', 'out.bin', ['-idNIC1', '-at2']);
    assert.ok(module.bytes.equals(nativeModule), 'the module');
    assert.ok(module.bytes.equals(oprom.bytes), 'the module USER put in');
    assert.ok((await savedFile(downloads, 'sample-user-NIC1-01.bin')).equals(nativeModule), 'saved as it is offered');
    assert.match((await answers(page, 'user')).result.text,
      /^GETUSER: the working image's usercode module -idNIC1 -at2, sample-user-NIC1-01\.bin, 2,048 bytes\./);

    // Remove: the first, a step on the working image as DELUSER -at1 makes it.
    await pressAt(page, moduleRow(1, 'DELUSER'));
    const removed = nativeWrite(twice, 'DELUSER', 'out.rom', ['-idNIC1', '-at1']);
    assert.ok((await download(page)).bytes.equals(removed), 'the working image without the first module NIC1');
    assert.equal((await historyItems(page)).at(-1).text, 'DELUSER -idNIC1 -at1');
    assert.deepEqual((await answers(page, 'user')).result, { state: 'ok', text: 'DELUSER -idNIC1 -at1: done.' });
    await page.waitForFunction(() => document.querySelectorAll('[data-role="usercode-map"] tbody tr').length === 1);
    assert.deepEqual(await page.$eval(moduleRow(1, 'DELUSER'), (b) => [b.dataset.id, b.dataset.at]), ['NIC1', '1']);
    await (await page.$('[data-role="map-fold"]')).screenshot({ path: path.join(screenshots, 'map-usercode.png') });

    // Extract everything: a zip of the files EXTRACT writes of the working image.
    await press(page, 'EXTRACT');
    const zip = await linkFile(page, '[data-panel="map"] a[data-role="file-download"]');
    assert.equal(zip.name, 'sample-extract.zip');
    const expected = nativeWrite(removed, 'EXTRACT', 'out');
    const unpacked = mkdtempSync(path.join(tmpdir(), 'zozo-unzipped-'));
    try {
      writeFileSync(path.join(unpacked, 'all.zip'), zip.bytes);
      mkdirSync(path.join(unpacked, 'files'));
      execFileSync('bsdtar', ['-xf', path.join(unpacked, 'all.zip'), '-C', path.join(unpacked, 'files')]);
      const names = readdirSync(path.join(unpacked, 'files')).sort();
      assert.deepEqual(names, Object.keys(expected).sort());
      for (const name of names) {
        assert.ok(readFileSync(path.join(unpacked, 'files', name)).equals(expected[name]), `${name} of the zip`);
      }
    } finally {
      rmSync(unpacked, { recursive: true, force: true });
    }
    assert.ok((await savedFile(downloads, 'sample-extract.zip')).equals(zip.bytes), 'saved as it is offered');
    assert.match((await answers(page, 'map')).result.text,
      /^EXTRACT: every module of the working image, 8 files in sample-extract\.zip, [\d,]+ bytes\./);

    // Undo brings the module back, and its buttons.
    await press(page, 'undo');
    await page.waitForFunction(() => document.querySelectorAll('[data-role="usercode-map"] tbody tr').length === 2);
    assert.ok((await download(page)).bytes.equals(twice));
  });

  test('has had no script errors', () => {
    assert.deepEqual(page.problems, []);
  });
});

describe('answers where the user looks', () => {
  let page;
  before(async () => { page = await openPage(); });
  after(async () => { await page?.closeAll(); });

  test('a missing input is said at the input, in the panel and in the status bar, and goes when it is chosen', async () => {
    await page.click('[data-action="LOGO"]');
    assert.equal(await text(page, '[data-role="rom-state"]'), 'LOGO needs a ROM image: choose one here, or use the sample ROM.');
    assert.equal(await page.$eval('[data-role="rom-state"]', (e) => e.dataset.state), 'error');
    assert.equal(await page.evaluate(() => document.activeElement.dataset.role), 'rom');
    assert.deepEqual(await answers(page, 'logo'), {
      result: { state: 'error', text: 'LOGO: choose a ROM image first.' },
      status: { state: 'error', text: 'LOGO: choose a ROM image first.' },
      download: false,
    });
    await chooseRom(page, sampleRom);
    assert.equal(await page.$eval('[data-role="rom-state"]', (e) => e.dataset.state ?? null), null);
    assert.deepEqual(await answers(page, 'logo'), {
      result: { state: null, text: '' },
      status: { state: 'ok', text: 'sample.rom is the working image.' },
      download: true,
    });

    await page.click('[data-action="VGA"]');
    assert.equal(await text(page, '[data-role="vga-state"]'), 'VGA needs a VGA BIOS image: choose one here.');
    assert.equal(await page.evaluate(() => document.activeElement.dataset.role), 'vga');
    assert.equal((await answers(page, 'vga')).result.state, 'error');
    await choose(page, 'vga', input('vga.bin'));
    await waitForText(page, '[data-role="vga-state"]', /^vga\.bin, 24576 bytes\.$/);
    assert.deepEqual((await answers(page, 'vga')).result.state, null);
  });

  test('a file that is not a ROM image is said at the ROM input; the working image stays', async () => {
    await chooseRom(page, input('notes.txt'));
    assert.equal(await text(page, '[data-role="rom-state"]'),
      'notes.txt: no system control block: not a BIOS image this tool can change');
    const { status } = await answers(page);
    assert.deepEqual(status, { state: 'error', text: 'notes.txt: no system control block: not a BIOS image this tool ' +
      'can change. The working image is still sample.rom.' });
    assert.match(await text(page, '[data-role="map-state"]'), /^sample\.rom, 262144 bytes/);
    await chooseRom(page, sampleRom);
    assert.equal((await answers(page)).status.state, 'ok');
  });

  test('success, a warning and a failure show in the panel and the status bar, and go stale with their inputs', async () => {
    await choose(page, 'bmp', sampleLogo);
    await typeInto(page, 'lx', '600');
    await typeInto(page, 'ly', '400');
    await waitForScreen(page, { source: 'converted', left: 600, top: 400 });
    const offScreen = nativeRun('LOGO', sample, logo, { lx: '600', ly: '400' });
    const warning = offScreen.messages.split('\n').find((line) => line.startsWith('Warning: '));
    assert.equal(await text(page, '[data-role="position-warning"]'), warning, 'the warning is by the position fields');
    await press(page, 'LOGO');
    let seen = await answers(page, 'logo');
    assert.equal(seen.result.state, 'warning');
    assert.equal(seen.status.state, 'warning');
    assert.equal(seen.status.text, `LOGO logo.bmp at 600, 400: done, with a warning: ${warning.slice('Warning: '.length)}.`);
    assert.ok(seen.download, 'a warning still offers the working image');
    assert.ok((await download(page)).bytes.equals(offScreen.image));
    await page.click('[data-action="centre"]');
    assert.equal((await answers(page, 'logo')).result.state, null, 'the answer spoke of the old position');
    await waitForScreen(page, { left: 160, top: 180 });
    assert.equal(await text(page, '[data-role="position-warning"]'), '');

    await choose(page, 'usercode', input('net.rom'));
    await waitForText(page, '[data-role="usercode-file-state"]', /^net\.rom,/);
    await openDescriptor(page);
    await typeInto(page, 'r', '2AB');
    await press(page, 'USER');
    const rejected = nativeRun('USER', { name: 'sample.rom', bytes: offScreen.image }, oprom, { r: '2AB' });
    assert.equal(rejected.code, 1);
    seen = await answers(page, 'user');
    assert.equal(seen.result.state, 'error');
    assert.equal(seen.status.state, 'error');
    assert.equal(seen.result.text, 'USER net.rom -r2AB: Syntax error / Use -h for info (-r2AB: -r takes at most 2 hex ' +
      `digits). The working image is unchanged.${shown(rejected.messages)}`);
    assert.equal(seen.download, false, 'no download offered beside a failure');
    assert.equal(await text(page, '[data-role="messages"]'), shown(rejected.messages));
    assert.equal((await historyItems(page)).length, 1);
    await typeInto(page, 'r', '2A');
    seen = await answers(page, 'user');
    assert.equal(seen.result.state, null, 'the failure spoke of the old revision');
    assert.equal(seen.status.state, 'ok');
    assert.equal(seen.download, true);
    await press(page, 'USER');
    seen = await answers(page, 'user');
    // Done, with the warning of a module added without -id.
    assert.deepEqual([seen.result.state, seen.status.state], ['warning', 'warning']);
    assert.match(seen.status.text, /: done, with a warning: no -id given: the module's ID is four blanks\.$/);
    assert.equal(await page.$eval('[data-panel="user"] [data-role="result"] pre', (pre) => pre.textContent),
      'Warning: no -id given: the module\'s ID is four blanks\n\nDone!\n', 'the warning is shown with the messages');
    assert.equal((await answers(page, 'logo')).result.state, null);
  });

  test('the fit figure equals what LOGO finds, when the picture fits and when it does not', async () => {
    await page.click('[data-action="undo"]');
    await page.click('[data-action="undo"]');
    await page.waitForFunction(() => document.querySelector('[data-action="undo"]').disabled);
    await typeInto(page, 'lx', '24');
    await typeInto(page, 'ly', '40');
    await setChecked(page, 'lp', true);
    const fits = logoSizes(nativeRun('LOGO', sample, logo, { lx: '24', ly: '40', lp: true }).image);
    const fitsText = `${grouped(fits.payload)} of ${grouped(fits.footprint)} bytes: it fits`;
    await waitForText(page, '[data-role="fit"]', new RegExp(`^${fitsText}$`));
    assert.equal(await page.$eval('[data-role="fit"]', (e) => e.dataset.fits), 'yes');

    await choose(page, 'bmp', input('noise.bmp'));
    const native = nativeRun('LOGO', sample, { name: 'noise.bmp', bytes: noiseBmp() }, { lx: '24', ly: '40', lp: true });
    assert.equal(native.code, 6);
    const [, needs, available] = /The compressed payload needs (\d+) bytes, (\d+) available/.exec(native.messages).map(Number);
    const overText = `${grouped(needs)} of ${grouped(available)} bytes: ${grouped(needs - available)} too many`;
    await waitForText(page, '[data-role="fit"]', new RegExp(`^${overText}$`));
    assert.equal(await page.$eval('[data-role="fit"]', (e) => e.dataset.fits), 'no');
    await shot(page, 'desktop-7-too-large');
    await press(page, 'LOGO');
    assert.equal(await text(page, '[data-role="messages"]'), shown(native.messages));
    assert.equal((await answers(page, 'logo')).result.state, 'error');
  });

  test('files dropped anywhere are sorted: a picture goes to the logo, anything else to the ROM', async () => {
    const drop = (selector, list) => page.$eval(selector, (element, list) => {
      const transfer = new DataTransfer();
      for (const { name, base64 } of list) {
        transfer.items.add(new File([Uint8Array.from(atob(base64), (c) => c.charCodeAt(0))], name));
      }
      for (const type of ['dragenter', 'dragover', 'drop']) {
        element.dispatchEvent(new DragEvent(type, { dataTransfer: transfer, bubbles: true, cancelable: true }));
      }
    }, list);
    const teal = { name: 'dropped-teal.bmp', base64: tealBmp.toString('base64') };
    await drop('[data-role="history"]', [teal]);
    await waitForText(page, '[data-role="screen-state"]', /^dropped-teal\.bmp:/);
    assert.equal(await page.$eval('[data-role="bmp"]', (element) => element.files[0].name), 'dropped-teal.bmp');

    // Two at once, the picture first, the ROM under a name that says nothing.
    await drop('[data-panel="vga"]', [{ name: 'pic.dat', base64: bmp.toString('base64') },
      { name: 'firmware.bin', base64: rom.toString('base64') }]);
    await waitForText(page, '[data-role="rom-state"]', /^firmware\.bin, 262144 bytes\.$/);
    await waitForText(page, '[data-role="screen-state"]', /^pic\.dat:/);
    assert.match(await text(page, '[data-role="map-state"]'), /^firmware\.bin, 262144 bytes: .*; 5 modules\.$/);
    // On the drop zones a single file goes to the zone's input.
    await drop('[data-role="rom-drop"]', [{ name: 'zone.rom', base64: rom.toString('base64') }]);
    await waitForText(page, '[data-role="rom-state"]', /^zone\.rom, 262144 bytes\.$/);
    await drop('[data-role="bmp-drop"]', [{ name: 'zone.bmp', base64: bmp.toString('base64') }]);
    await waitForText(page, '[data-role="screen-state"]', /^zone\.bmp:/);
    await typeInto(page, 'lx', '');
    await typeInto(page, 'ly', '');
    await setChecked(page, 'lp', false);
    await press(page, 'LOGO');
    const done = await download(page);
    assert.equal(done.name, 'zone-zozo.rom');
    assert.ok(done.bytes.equals(nativeRun('LOGO', sample, logo).image));
  });

  test('has had no script errors', () => {
    assert.deepEqual(page.problems, []);
  });
});

describe('the page never waits on the core', () => {
  // How long a frame may take is a figure of the machine, not of the page: the
  // test holds the page to what does not depend on the load (frames go on
  // while LOGO is worked out in the worker); bench/web_frame_gap.sh runs it
  // with ZOZO_FRAME_GAP_LIMIT_MS=50 on an idle machine for the figure.
  test('on a 6 times slowed CPU frames go on while the worker compresses', async (t) => {
    const page = await openPage();
    try {
      await chooseRom(page, sampleRom);
      const cdp = await page.createCDPSession();
      await cdp.send('Emulation.setCPUThrottlingRate', { rate: 6 });
      await page.evaluate(() => {
        window.frameTimes = [];
        window.busySpans = [];
        const tick = (t) => { window.frameTimes.push(t); if (!window.stopFrames) requestAnimationFrame(tick); };
        requestAnimationFrame(tick);
        new MutationObserver(() => {
          const now = performance.now();
          if (document.body.hasAttribute('aria-busy')) window.busySpans.push([now, Infinity]);
          else if (window.busySpans.length) window.busySpans.at(-1)[1] = now;
        }).observe(document.body, { attributes: true, attributeFilter: ['aria-busy'] });
      });
      // The noise picture is compressed for its fit figure, then for each
      // position the arrow keys give, then by LOGO.
      await choose(page, 'bmp', input('noise.bmp'));
      await page.waitForSelector('[data-role="fit"][data-fits="no"]', { timeout: 30_000 });
      await page.focus('[data-role="screen"]');
      for (let i = 0; i < 6; ++i) await page.keyboard.press('ArrowDown');
      await page.waitForSelector('[data-role="fit"][data-fits="no"]', { timeout: 30_000 });
      await press(page, 'LOGO');
      const { times, spans } = await page.evaluate(() => {
        window.stopFrames = true;
        return { times: window.frameTimes, spans: window.busySpans };
      });
      await cdp.send('Emulation.setCPUThrottlingRate', { rate: 1 });
      const gaps = times.slice(1).map((t, i) => t - times[i]);
      const longest = Math.max(...gaps);
      t.diagnostic(`longest frame gap ${longest.toFixed(1)} ms over ${times.length} frames`);
      assert.ok(times.length > 20 && times.at(-1) - times[0] > 300, `frames were measured: ${times.length}`);
      // LOGO's run: had it run on the page's own thread, no frame could have
      // come while it was busy.
      assert.equal(spans.length, 1, 'LOGO made the page busy once');
      const [start, end] = spans[0];
      const inside = times.filter((t) => t > start && t < end).length;
      assert.ok(inside >= 1 || end - start < 50, `no frame in the ${(end - start).toFixed(0)} ms LOGO took`);
      const limit = Number(process.env.ZOZO_FRAME_GAP_LIMIT_MS || 0);
      if (limit > 0) assert.ok(longest <= limit, `the longest frame gap is ${longest.toFixed(1)} ms`);
      assert.equal((await answers(page, 'logo')).result.state, 'error', 'LOGO ran (and found no room)');
    } finally {
      await page.closeAll();
    }
  });
});

describe('the layout', () => {
  test('at 1280 x 800 the screen, the actions and the status bar are in view together once a ROM is loaded', async () => {
    const page = await openPage();
    try {
      await page.click('[data-action="sample"]');
      await waitForText(page, '[data-role="rom-state"]', /^sample\.rom,/);
      const wanted = ['[data-role="screen"]', '[data-role="status"]', ...['LOGO', 'DARK', 'GETLOGO', 'VGA', 'GETVGA', 'USER',
        'undo', 'redo', 'download'].map((a) => `[data-action="${a}"]`)];
      assert.deepEqual(await inView(page, wanted), wanted);
      await assertNoSidewaysScrolling(page);
      await page.screenshot({ path: path.join(screenshots, 'page-top.png') });
      // At 200 % zoom: half the CSS pixels, twice the device pixels; one column, nothing sideways.
      await page.setViewport({ width: 640, height: 400, deviceScaleFactor: 2 });
      await assertNoSidewaysScrolling(page);
      await page.screenshot({ path: path.join(screenshots, 'page-200.png'), fullPage: true });
      assert.deepEqual(page.problems, []);
    } finally {
      await page.closeAll();
    }
  });

  test('at 390 x 844 the status bar stays in view and the map folds away; the chain works the same', async () => {
    const page = await openPage({ viewport: phone });
    try {
      assert.equal(await page.$eval('[data-role="map-fold"]', (details) => details.open), false);
      await runChain(page, 'phone');
      await assertNoSidewaysScrolling(page);
      for (const y of [0, 1200, 100_000]) {
        await page.evaluate((y) => window.scrollTo(0, y), y);
        assert.deepEqual(await inView(page, ['[data-role="status"]', '[data-action="download"]']),
          ['[data-role="status"]', '[data-action="download"]'], `scrolled to ${y}`);
      }
      await page.click('[data-action="undo"]');
      await page.waitForFunction(() => !document.body.hasAttribute('aria-busy'));
      await shot(page, 'phone-6-undo');
      await page.screenshot({ path: path.join(screenshots, 'phone-full.png'), fullPage: true });
      assert.deepEqual(page.problems, []);
    } finally {
      await page.closeAll();
    }
  });
});

describe('offline and from disk', () => {
  test('after one visit a reload works with the server gone', async () => {
    const own = await startServer(webBuild, 0);
    const page = await openPage({ url: own.url });
    try {
      assert.equal(await page.evaluate(() => document.body.dataset.core), 'ready');
      await page.waitForSelector('body[data-offline="ready"]', { timeout: 20_000 });
      await own.close();
      await page.reload({ waitUntil: 'load' });
      await page.waitForSelector('body[data-core="ready"], body[data-core="error"]');
      assert.equal(await page.evaluate(() => document.body.dataset.core), 'ready', await text(page, '[data-role="core-state"]'));
      await page.click('[data-action="sample"]');
      await waitForText(page, '[data-role="rom-state"]', /^sample\.rom, 262144 bytes\.$/);
      await press(page, 'DARK');
      assert.ok((await download(page)).bytes.equals(nativeRun('DARK', sample, null).image));
    } finally {
      await page.closeAll();
      await own.close();
    }
  });

  test('opened from file:// the page says at once that it must be served, and how', async () => {
    const page = await openPage({ url: pathToFileURL(path.join(webBuild, 'index.html')).href });
    try {
      assert.equal(await page.evaluate(() => document.body.dataset.core), 'file');
      assert.match(await text(page, '[data-role="core-state"]'), /must be served.*bash scripts\/serve-web\.sh/);
      assert.deepEqual(await page.$$eval('main button, main input', (controls) => controls.filter((c) => !c.disabled).length), 0);
    } finally {
      await page.closeAll();
    }
  });
});

describe('a page whose core cannot be loaded', () => {
  test('says so, and its controls are off', async () => {
    // The page served without its zozo.wasm.
    const root = mkdtempSync(path.join(tmpdir(), 'zozo-no-wasm-'));
    for (const name of readdirSync(webBuild)) {
      if (name !== 'zozo.wasm' && name !== 'screenshots') cpSync(path.join(webBuild, name), path.join(root, name));
    }
    const own = await startServer(root, 0);
    const page = await openPage({ url: own.url });
    try {
      assert.equal(await page.evaluate(() => document.body.dataset.core), 'error');
      assert.match(await text(page, '[data-role="core-state"]'), /^The ZOZO core could not be loaded: /);
      const { status, download: offered } = await answers(page);
      assert.equal(status.state, 'error');
      assert.match(status.text, /^The ZOZO core could not be loaded: /);
      assert.equal(offered, false);
      assert.deepEqual(await page.$$eval('main button, main input', (controls) => controls.filter((c) => !c.disabled).length), 0);
    } finally {
      await page.closeAll();
      await own.close();
      rmSync(root, { recursive: true, force: true });
    }
  });
});
