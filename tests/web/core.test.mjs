// The WebAssembly core loaded in node through the page's own loader,
// compared with the native tool: the same images byte for byte, the same
// messages, the same exit codes, the same JSON documents.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, readdirSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { moduleCells } from '../../build-web/app.js';
import { CoreClient, loadCore } from '../../build-web/core-client.js';
import { storedZip } from '../../build-web/zip.js';
import {
  badBmps, bmp, expectedScreen, gradient, noiseBmp, optionRom, parseLogo, rgbPng, rom, romCutShort, romOfSize,
  romWithAreaOverModules, romWithBadModule, romWithoutLogo, screenDifferences, tealBmp, vgaBios,
} from './fixtures.mjs';
import {
  documentOf, infoRows, messagesOf, moduleChain, nativeGetLogo, nativeInfo, nativeRun, nativeVgaPayload, noise, runNative,
  webBuild, withTempDir, wordText,
} from './native.mjs';

const core = await loadCore({ wasmBinary: readFileSync(path.join(webBuild, 'zozo.wasm')) });
const client = new CoreClient(core);

const file = (name, bytes) => ({ name, bytes });
const sample = file('sample.rom', rom);
const logo = file('logo.bmp', bmp);

// Runs a function in the core and natively and compares everything; returns the core's result.
function sameAsNative(fn, romFile, secondFile, fields = {}) {
  const expected = nativeRun(fn, romFile, secondFile, fields);
  const names = { rom: romFile.name, second: secondFile ? secondFile.name : '', output: 'out.rom' };
  const result = core.run(fn, romFile.bytes, secondFile ? secondFile.bytes : null, fields, names);
  const what = `${fn} ${JSON.stringify(fields)} on ${romFile.name}${secondFile ? ` with ${secondFile.name}` : ''}`;
  assert.equal(result.messages, expected.messages, `${what}: messages`);
  assert.equal(result.exitCode, expected.code, `${what}: exit code`);
  assert.deepEqual(JSON.parse(result.json), expected.document, `${what}: the document`);
  if (expected.code === 0) {
    assert.ok(result.image instanceof Uint8Array, `${what}: an image`);
    assert.ok(Buffer.from(result.image).equals(expected.image), `${what}: the image equals the native one`);
  } else {
    assert.equal(result.image, null, `${what}: no image`);
    assert.equal(expected.image, null, `${what}: the native run left no output either`);
  }
  return result;
}

// `data` behind the option ROM signature 55 AA, as a VGA BIOS starts.
function signed(data) {
  return Buffer.concat([Buffer.from([0x55, 0xaa]), Buffer.from(data)]);
}

test('images and messages equal the native tool\'s for the writing functions', () => {
  const vga = file('vga.bin', vgaBios());
  const oprom = file('net.rom', optionRom());
  const binary = file('code.bin', Buffer.from(wordText(3000, 5)));
  const cases = [
    ['DARK', sample, null, {}],
    ['LOGO', sample, logo, {}],
    ['LOGO', sample, logo, { lx: '24', ly: '40' }],
    ['LOGO', sample, logo, { lp: true }],
    ['LOGO', sample, logo, { lx: '13', ly: '7', lp: true }],
    ['LOGO', sample, logo, { lx: '700', ly: '99999' }],
    ['LOGO', sample, file('teal.bmp', tealBmp), { lx: '320', ly: '360', lp: true }],
    ['VGA', sample, vga, {}],
    ['USER', sample, oprom, {}],
    ['USER', sample, oprom, { id: 'NET2', r: '2A', etyp: '0', ltim: '3', etim: '7', ent: '10' }],
    ['USER', sample, binary, { id: 'B', etyp: '1', la: '8000', ent: '4' }],
    ['USER', sample, binary, { etyp: '4' }],
    // Runs that succeed with a warning.
    ['LOGO', sample, logo, { lx: '600', ly: '400' }],
    ['USER', sample, oprom, { id: 'NIC1' }],
  ];
  for (const [fn, romFile, second, fields] of cases) {
    const result = sameAsNative(fn, romFile, second, fields);
    assert.equal(result.exitCode, 0, `${fn} ${JSON.stringify(fields)} succeeds`);
    assert.ok(result.messages.endsWith('\nDone!\n'), result.messages);
  }
  assert.match(sameAsNative('LOGO', sample, logo, { lx: '600', ly: '400' }).messages,
    /^\nWarning: the logo reaches past the screen: left 600 \+ width 320 = 920 > 640, top 400 \+ height 120 = 520 > 480\n/);
});

test('failures carry the native exit code, error line and detail line, and no image', () => {
  const noLogo = file('nologo.rom', romWithoutLogo());
  const cases = [
    // [fn, rom, second, fields, exit code, text in the messages]
    ['LOGO', sample, logo, { lx: '-4' }, 1, '\n-lx-4: -lx takes only decimal digits, no sign\nERROR: Syntax error / Use -h for info\n'],
    ['USER', sample, file('net.rom', optionRom()), { r: '2AB' }, 1, '-r2AB: -r takes at most 2 hex digits'],
    ['USER', sample, file('net.rom', optionRom()), { id: 'TOOLONG' }, 1, 'an ID has 1 to 4 characters'],
    ['USER', sample, file('net.rom', optionRom()), { ltim: 'A' }, 1, 'ERROR: Invalid POST progress code'],
    ['USER', sample, file('net.rom', optionRom()), { etyp: '2' }, 1, 'ERROR: Usercode execution type not supported'],
    ['USER', sample, file('net.rom', optionRom()), { ent: '800' }, 1, 'ERROR: Invalid usercode entry point'],
    ['USER', sample, file('bad.rom', Buffer.from(optionRom()).fill(1, 100, 101)), {}, 6, 'ERROR: Invalid OPROM file'],
    ['USER', sample, file('big.rom', optionRom(32 * 1024)), {}, 6, 'ERROR: Out of usercode space'],
    ['USER', file('noarea.rom', Buffer.from(rom).fill(0, 0x28000, 0x28010)), file('net.rom', optionRom()), {}, 4,
      'ERROR: BIOS ROM contains no usercode area'],
    ['DARK', noLogo, null, {}, 4, '\nERROR: BIOS ROM contains no logo\n'],
    // The picture's header is looked at before the ROM; a good picture, then the ROM.
    ['LOGO', noLogo, file('bad.bmp', badBmps['not a BMP']), {}, 6, 'bad.bmp is not a PNG or BMP picture\nERROR: Invalid BMP file'],
    ['LOGO', noLogo, logo, {}, 4, 'ERROR: BIOS ROM contains no logo'],
    ['LOGO', sample, file('empty.bmp', Buffer.alloc(0)), {}, 6, 'empty.bmp is empty\nERROR: Invalid zero length file detected'],
    ['LOGO', sample, file('rose.jpg', Buffer.from([0xff, 0xd8, 0xff, 0xe0])), {}, 6,
      '\nrose.jpg is a JPEG picture: LOGO reads PNG and BMP files (convert rose.jpg rose.png)\nERROR: Invalid BMP file\n'],
    ['VGA', sample, file('empty.bin', Buffer.alloc(0)), {}, 6, 'ERROR: Invalid zero length file detected'],
    ['VGA', sample, file('huge.bin', signed(noise(40 * 1024, 3))), {}, 6, 'ERROR: Out of ROM space'],
    ['VGA', sample, file('readme.txt', Buffer.from('Not a VGA BIOS\n')), {}, 6, 'ERROR: Invalid VGA BIOS file'],
    // A read past the end names the file as the page names it.
    ['DARK', file('cut short.rom', romCutShort()), null, {}, 2, '\ncut short.rom\nthe control block at 0x3E000 runs past the end of the file\nERROR: File I/O error\n'],
    ...Object.entries(badBmps).map(([name, bytes]) => ['LOGO', sample, file(`${name}.bmp`, bytes), {}, 6,
      'ERROR: Invalid BMP file']),
  ];
  for (const [fn, romFile, second, fields, code, text] of cases) {
    const result = sameAsNative(fn, romFile, second, fields);
    assert.equal(result.exitCode, code, `${fn} ${JSON.stringify(fields)}`);
    assert.ok(result.messages.includes(text), `${JSON.stringify(result.messages)} holds ${JSON.stringify(text)}`);
  }
  // Every bad BMP has its reason before the error line.
  for (const bytes of Object.values(badBmps)) {
    assert.match(core.run('LOGO', rom, bytes, {}).messages, /^\n[^\n]+\nERROR: Invalid BMP file\n$/);
  }
});

test('left-out names and fields read as the command line\'s defaults', () => {
  const result = core.run('DARK', romCutShort(), null, {});
  assert.equal(result.messages,
    '\nROM file\nthe control block at 0x3E000 runs past the end of the file\nERROR: File I/O error\n');
  assert.deepEqual(Buffer.from(core.run('LOGO', rom, bmp, {}).image), nativeRun('LOGO', sample, logo).image);
  assert.throws(() => core.run('INFO', rom, null, {}), /unknown function INFO/);
});

test('an image larger than the initial heap is patched (memory growth)', () => {
  const result = sameAsNative('DARK', file('big.rom', romOfSize(64 << 20)), null, {});
  assert.equal(result.image.length, 64 << 20);
});

test('INFO: the listing, the exit code and the map parts agree with the native INFO', () => {
  const images = [sample, file('nologo.rom', romWithoutLogo()), file('badmodule.rom', romWithBadModule()),
    file('cut.rom', romCutShort()), file('blank.rom', Buffer.alloc(65536, 0xff)),
    file('overlap.rom', romWithAreaOverModules())];
  for (const image of images) {
    const expected = nativeInfo(image);
    const result = core.info(image.bytes, image.name);
    assert.equal(result.text, expected.messages, `${image.name}: text`);
    assert.equal(result.exitCode, expected.code, `${image.name}: exit code`);
    assert.deepEqual(JSON.parse(result.json), expected.document, `${image.name}: the document`);
    // The map the page shows is made from the document.
    const info = client.inspect(image.bytes, image.name);
    assert.equal(info.romSize, image.bytes.length);
    const rows = info.modules.map(moduleCells);
    assert.deepEqual(rows, infoRows(expected.messages), `${image.name}: module rows`);
  }

  const info = client.inspect(rom, 'sample.rom');
  assert.deepEqual(info.controlBlock, { offset: 0x3e000, firstModule: 0xfffc0400 });
  assert.deepEqual(info.modules.map((m) => [m.type, m.check]),
    [['', 'ok'], ['', 'ok'], ['logo', 'ok'], ['VGA BIOS', 'ok'], ['', 'ok']]);
  assert.deepEqual(info.usercode, {
    start: 0x28000,
    entries: [{
      id: 'NIC1', rev: 0, size: 0x800, ltim: 5, loadaddr: 0xc8000, etim: 6, etyp: 0, entry: 3, check: 'ok',
      idBytes: new Uint8Array([0x4e, 0x49, 0x43, 0x31]), at: 1, count: 1, fileName: 'user-NIC1-00.bin',
    }],
    available: 30608,
  });
  assert.equal(client.inspect(romWithoutLogo()).modules[2].type, '');
  assert.match(client.inspect(romWithBadModule()).modules[4].check, /LH5 data invalid|expands to/);
  // What overlaps what, in the checks of both parts of the map.
  const overlapping = client.inspect(romWithAreaOverModules());
  assert.equal(overlapping.modules[3].check, 'footprint reaches over the usercode area at 0x14000');
  assert.deepEqual(overlapping.usercode.entries.map((e) => e.check),
    ['descriptor overlaps the payload of the module at 0x18020']);
  const blank = client.inspect(Buffer.alloc(65536, 0xff));
  assert.deepEqual([blank.controlBlock, blank.usercode, blank.failure.message], [null, null, 'BIOS ROM contains no module chain']);
});

// The screen of a picture result against the boot screen model of the logo
// the native tool reads back out of `image`.
function assertScreen(result, image, what) {
  const { bmp: logoBmp, line } = nativeGetLogo(image);
  const model = parseLogo(logoBmp, line);
  assert.equal(result.ok, true, `${what}: ${result.messages}`);
  assert.deepEqual([result.width, result.height, result.left, result.top, result.customPalette],
    [model.width, model.height, model.left, model.top, model.custom], `${what}: geometry`);
  assert.ok(result.frame instanceof Uint8ClampedArray);
  assert.deepEqual(screenDifferences(result.frame, expectedScreen(model)), [], `${what}: screen`);
}

test('currentLogo and convertLogo show the logo as the boot screen does', () => {
  assertScreen(client.currentLogo(rom, 'sample.rom'), rom, 'the sample\'s logo');
  const dark = nativeRun('DARK', sample, null).image;
  assertScreen(client.currentLogo(dark), dark, 'a DARK image');
  assert.ok(client.currentLogo(dark).frame.every((v, i) => v === (i % 4 === 3 ? 255 : 0)), 'all black');

  const placements = [
    [logo, {}], [logo, { lx: '24', ly: '40' }], [logo, { lx: '13', ly: '7', lp: true }], [logo, { lx: '640', ly: '480' }],
    [file('teal.bmp', tealBmp), { lp: true }], [file('teal.bmp', tealBmp), {}],
  ];
  for (const [picture, fields] of placements) {
    const written = nativeRun('LOGO', sample, picture, fields).image;
    const what = `${picture.name} ${JSON.stringify(fields)}`;
    const converted = core.convertLogo(picture.bytes, fields, picture.name);
    assertScreen(client.preview(picture.bytes, fields, picture.name), written, `converted ${what}`);
    assertScreen(client.currentLogo(written), written, `written ${what}`);
    // The picture's facts and warnings are those of the LOGO document.
    const logoDocument = nativeRun('LOGO', sample, picture, fields).document;
    assert.deepEqual(JSON.parse(converted.json), { picture: logoDocument.picture, warnings: logoDocument.warnings }, what);
  }
  // With the custom palette the screen around the logo is the picture's colour 0.
  assert.deepEqual([...core.convertLogo(tealBmp, { lp: true }).frame.subarray(0, 4)], [0x10, 0x41, 0x61, 255]);
});

test('currentLogo and convertLogo failures are the messages and errors GETLOGO and LOGO give', () => {
  const noLogo = core.currentLogo(romWithoutLogo(), 'nologo.rom');
  assert.deepEqual([noLogo.exitCode, noLogo.frame, noLogo.messages], [4, null, '\nERROR: BIOS ROM contains no logo\n']);
  assert.deepEqual(JSON.parse(noLogo.json).error,
    { message: 'BIOS ROM contains no logo', detail: null, file: null, exit_code: 4 });
  assert.deepEqual(client.currentLogo(romWithoutLogo(), 'nologo.rom').failure,
    { message: 'BIOS ROM contains no logo', detail: '' });
  for (const [name, bytes] of Object.entries(badBmps)) {
    const expected = nativeRun('LOGO', sample, file('bad.bmp', bytes));
    const result = core.convertLogo(bytes, {}, 'bad.bmp');
    assert.deepEqual([result.exitCode, result.frame, result.messages], [expected.code, null, expected.messages], name);
    assert.deepEqual(JSON.parse(result.json), { error: expected.document.error }, name);
    assert.equal(client.preview(bytes, {}, 'bad.bmp').state, 'error', name);
  }
  assert.equal(core.convertLogo(bmp, { ly: '1x' }).messages,
    '\n-ly1x: -ly takes only decimal digits, no sign\nERROR: Syntax error / Use -h for info\n');
  assert.equal(core.convertLogo(new Uint8Array(0), {}).messages,
    '\nBMP file is empty\nERROR: Invalid zero length file detected\n');
});

// PNG and BMP go through the command line's code; pixels the page decoded
// (a JPEG, GIF or WebP) give what a PNG of the same pixels gives.
test('LOGO of a PNG and of decoded pixels equals the native LOGO of the PNG, with every picture switch', () => {
  const { width, height, rgb } = gradient(720, 120);
  const png = file('gradient.png', rgbPng(width, height, rgb));
  for (const fields of [{ fit: true }, { fit: true, dither: true }, { fit: true, lp: true, lx: '8' },
    { fit: true, lp: true, dither: true, ly: '700' }]) {
    const expected = sameAsNative('LOGO', sample, png, fields);
    assert.equal(expected.exitCode, 0, JSON.stringify(fields));
    const decoded = core.run('LOGO', rom, { width, height, rgb, format: 'JPEG' }, fields,
      { rom: 'sample.rom', second: 'gradient.jpg', output: 'out.rom' });
    assert.equal(decoded.exitCode, 0, decoded.messages);
    assert.ok(Buffer.from(decoded.image).equals(Buffer.from(expected.image)), `${JSON.stringify(fields)}: the same image`);
    assert.equal(decoded.messages, expected.messages);
  }
  // Without -fit it is refused as the file is, naming the picture.
  const refused = core.run('LOGO', rom, { width, height, rgb, format: 'GIF' }, {}, { second: 'big.gif' });
  assert.equal(refused.exitCode, 6);
  assert.equal(refused.messages,
    '\nThe picture is 720 x 120: at most 640 x 480 fits the screen (-fit scales it down)\nERROR: Invalid BMP file\n');
  assert.throws(() => core.run('LOGO', rom, { width: 2, height: 2, rgb: new Uint8Array(5) }, {}), /rgb holds 5 bytes/);
});

test('convertLogo says what LOGO makes of the picture and what it warns of', () => {
  const { width, height, rgb } = gradient(720, 120);
  const png = rgbPng(width, height, rgb);
  const fields = { fit: true, dither: true, lx: '700' };
  const scaled = core.convertLogo(png, fields, 'gradient.png');
  assert.equal(scaled.exitCode, 0, scaled.messages);
  assert.match(scaled.description, /^Logo 640 x 107 at left 0, top 186, PNG RGB, scaled from 720 x 120 to 640 x 107, [\d,]+ colours reduced to the standard colours \(dithered\)$/);
  const native = nativeRun('LOGO', sample, file('gradient.png', png), fields);
  assert.deepEqual(JSON.parse(scaled.json), { picture: native.document.picture, warnings: native.document.warnings });
  // The client tells the warnings of the position from that of the colours by the document.
  const loss = 'the standard colours change this picture\'s colours much; -lp keeps its own';
  const shown = client.preview(png, fields, 'gradient.png');
  assert.equal(shown.warning, '-lx700 is past the screen; the logo is centred');
  assert.equal(shown.colourWarning, native.messages.includes(`Warning: ${loss}\n`) ? loss : '');
  const far = rgbPng(16, 2, new Uint8Array(16 * 2 * 3).map((_, i) => [140, 70, 200][i % 3]));
  const lossy = client.preview(far, { ly: '479' }, 'far.png');
  assert.equal(lossy.document.picture.colour_loss, true);
  assert.deepEqual([lossy.warning, lossy.colourWarning],
    ['the logo reaches past the screen: top 479 + height 2 = 481 > 480', loss]);
  const kept = client.preview(bmp, { lp: true, ly: '400' }, 'logo.bmp');
  assert.equal(kept.description, 'Logo 320 x 120 at left 160, top 400, BMP 4-bit, 16 colours kept as a custom palette');
  assert.deepEqual([kept.warning, kept.colourWarning],
    ['the logo reaches past the screen: top 400 + height 120 = 520 > 480', '']);
});

test('fieldProblem gives the command line\'s words for a value it refuses, and "" for one it takes', () => {
  const cases = [
    ['lx', '700', ''], ['lx', '', ''], ['ly', '65536', ''], ['lx', '12e', '-lx12e: -lx takes only decimal digits, no sign'],
    ['ly', '-3', '-ly-3: -ly takes only decimal digits, no sign'], ['r', '2AB', '-r2AB: -r takes at most 2 hex digits'],
  ];
  for (const [name, text, problem] of cases) {
    assert.equal(core.fieldProblem(name, text), problem, `${name} ${text}`);
    if (problem && name !== 'r') assert.ok(nativeRun('LOGO', sample, logo, { [name]: text }).messages.includes(`\n${problem}\n`));
  }
  assert.throws(() => core.fieldProblem('lp', 'x'), /no field lp/);
});

test('LH5 payloads equal those the native VGA function stores', () => {
  // VGA takes only files that start with the option ROM signature.
  const inputs = {
    'the signature alone': Uint8Array.of(0x55, 0xAA),
    'word text, 30 KiB': signed(wordText(30 * 1024)),
    'noise, 20 KiB': signed(noise(20 * 1024)),
    'zeros, 32 KiB': signed(new Uint8Array(32 * 1024)),
    'text then noise across a block': signed(Buffer.concat([wordText(12000, 3), noise(9000, 5), wordText(9000, 9)])),
  };
  const compress = (data) => {
    const result = core.lh5Compress(data);
    assert.equal(result.ok, true, result.messages);
    return Buffer.from(result.payload);
  };
  for (const [name, data] of Object.entries(inputs)) {
    assert.deepEqual(compress(data), nativeVgaPayload(data), name);
  }
  // The compressor the calls share keeps no state from one call into the next.
  const first = compress(inputs['word text, 30 KiB']);
  compress(inputs['noise, 20 KiB']);
  assert.deepEqual(compress(inputs['word text, 30 KiB']), first);
});

test('getLogo and getVga give the bytes and messages of the native GETLOGO and GETVGA', () => {
  const placed = nativeRun('LOGO', sample, file('teal.bmp', tealBmp), { lx: '13', ly: '7', lp: true }).image;
  const dark = nativeRun('DARK', sample, null).image;
  const newVga = nativeRun('VGA', sample, file('vga.bin', vgaBios())).image;
  for (const [name, image] of [['sample', rom], ['placed', placed], ['dark', dark], ['new VGA', newVga]]) {
    for (const [fn, get] of [['GETLOGO', core.getLogo], ['GETVGA', core.getVga]]) {
      const expected = withTempDir((dir) => {
        writeFileSync(path.join(dir, 'in.rom'), image);
        const document = documentOf(runNative([fn, 'in.rom', 'output file', '--json'], dir));
        const run = runNative([fn, 'in.rom', 'out.bin', '-n'], dir);
        return { ...run, bytes: readFileSync(path.join(dir, 'out.bin')), document };
      });
      const result = get(image, 'in.rom');
      assert.equal(result.exitCode, expected.code, `${fn} of ${name}`);
      assert.equal(result.messages, messagesOf(expected.stdout), `${fn} of ${name}: messages`);
      assert.ok(Buffer.from(result.bytes).equals(expected.bytes), `${fn} of ${name}: bytes`);
      assert.deepEqual(JSON.parse(result.json), expected.document, `${fn} of ${name}: the document`);
    }
    // GETLOGO's PNG, as the command line writes it to a .png name.
    const png = core.getLogo(image, 'in.rom', true);
    assert.ok(Buffer.from(png.bytes).equals(nativeGetLogo(image, 'logo.png').bmp), `GETLOGO of ${name}: the PNG`);
  }
  // Failures: no module, and a file that is no image at all.
  for (const [fn, get, image] of [['GETLOGO', core.getLogo, romWithoutLogo()], ['GETVGA', core.getVga, Buffer.from('text')]]) {
    const expected = withTempDir((dir) => {
      writeFileSync(path.join(dir, 'in.rom'), image);
      return runNative([fn, 'in.rom', 'out.bin', '-n'], dir);
    });
    const result = get(image, 'in.rom');
    assert.notEqual(expected.code, 0);
    assert.deepEqual([result.exitCode, result.bytes, result.messages], [expected.code, null, messagesOf(expected.stdout)], fn);
  }
});

// Runs the native tool on `image` (as in.rom) with `args` after the file
// names; returns its exit code, messages as the page shows them, and what it
// wrote under `output` (a file's bytes, a folder's files by name), or null.
function nativeOn(image, fn, output, args = []) {
  return withTempDir((dir) => {
    writeFileSync(path.join(dir, 'in.rom'), image);
    const run = runNative([fn, 'in.rom', output, ...args, '-n'], dir);
    const target = path.join(dir, output);
    let written = null;
    if (existsSync(target)) {
      written = statSync(target).isDirectory()
        ? Object.fromEntries(readdirSync(target).map((name) => [name, readFileSync(path.join(target, name))]))
        : readFileSync(target);
    }
    return { code: run.code, messages: messagesOf(run.stdout), written };
  });
}

const nic1 = new Uint8Array([0x4e, 0x49, 0x43, 0x31]);

test('getUser, deleteUser and extract give the bytes, images, files and messages of the native tool', () => {
  // The sample with a second module NIC1 after its own, and a module after that.
  const twice = nativeRun('USER', sample, file('net.rom', optionRom()), { id: 'NIC1' }).image;
  const three = nativeRun('USER', file('sample.rom', twice), file('code.bin', Buffer.from(wordText(700, 3))),
    { id: 'LAST', etyp: '1' }).image;
  const cases = [
    ['the sample', rom, undefined, []],
    ['the first of two', three, 1, ['-at1']],
    ['the second of two', three, 2, ['-at2']],
    ['the one of its ID', three, undefined, [], new Uint8Array([0x4c, 0x41, 0x53, 0x54])],
    ['two without a place', three, undefined, []],
    ['a place past the last', three, 3, ['-at3']],
    ['an ID the area lacks', rom, undefined, [], new Uint8Array([0x4e, 0x4f, 0x4e, 0x45])],
  ];
  for (const [what, image, at, args, id = nic1] of cases) {
    const idSwitch = `-id${Buffer.from(id).toString('latin1')}`;
    const got = nativeOn(image, 'GETUSER', 'out.bin', [idSwitch, ...args]);
    const bytes = core.getUser(image, id, at, 'in.rom');
    assert.deepEqual([bytes.exitCode, bytes.messages], [got.code, got.messages], `GETUSER of ${what}`);
    assert.ok(got.code === 0 ? Buffer.from(bytes.bytes).equals(got.written) : bytes.bytes === null, `GETUSER of ${what}: bytes`);

    const deleted = nativeOn(image, 'DELUSER', 'out.rom', [idSwitch, ...args]);
    const removed = core.deleteUser(image, id, at, { rom: 'in.rom', output: 'out.rom' });
    assert.deepEqual([removed.exitCode, removed.messages], [deleted.code, deleted.messages], `DELUSER of ${what}`);
    assert.ok(deleted.code === 0 ? Buffer.from(removed.image).equals(deleted.written) : removed.image === null,
      `DELUSER of ${what}: image`);
  }
  // The ID as text, blank filled as -id fills it; a refused place in the command line's words.
  assert.ok(Buffer.from(core.getUser(three, 'LAST', undefined, 'in.rom').bytes).equals(Buffer.from(wordText(700, 3))));
  const refused = nativeOn(three, 'GETUSER', 'out.bin', ['-idNIC1', '-at0']);
  assert.deepEqual([core.getUser(three, nic1, 0, 'in.rom').messages, refused.code], [refused.messages, 1]);

  for (const [what, image] of [['the sample', rom], ['three modules', three], ['no module chain', Buffer.alloc(4096)]]) {
    const got = nativeOn(image, 'EXTRACT', 'out');
    const result = core.extract(image, 'in.rom');
    assert.deepEqual([result.exitCode, result.messages], [got.code, got.messages], `EXTRACT of ${what}`);
    if (got.code !== 0) {
      assert.equal(result.files, null);
      continue;
    }
    const files = Object.fromEntries(result.files.map((f) => [f.name, Buffer.from(f.bytes)]));
    assert.deepEqual(Object.keys(files).sort(), Object.keys(got.written).sort(), `EXTRACT of ${what}: the files`);
    for (const [name, bytes] of Object.entries(got.written)) assert.ok(files[name].equals(bytes), `${what}: ${name}`);
    assert.equal(result.files.at(-1).name, 'index.txt', 'index.txt last, as written');
  }
});

test('the map names each usercode module\'s file as extract does, IDs that need escaping too', () => {
  let image = rom;
  for (const id of ['A.B', 'nic1', 'NIC1', 'x/y']) {
    image = nativeRun('USER', file('in.rom', image), file('code.bin', Buffer.from(wordText(64, 1))), { id, etyp: '1' }).image;
  }
  const entries = new CoreClient(core).inspect(image, 'in.rom').usercode.entries;
  const names = core.extract(image, 'in.rom').files.map((f) => f.name).filter((name) => name.startsWith('user-'));
  assert.deepEqual(entries.map((e) => e.fileName), names);
  assert.deepEqual(names, ['user-NIC1-00.bin', 'user-A%2EB%20-00.bin', 'user-nic1-00.bin', 'user-NIC1-01.bin',
    'user-x%2Fy%20-00.bin']);
  assert.deepEqual(entries.map((e) => [e.at, e.count]), [[1, 2], [1, 1], [1, 1], [2, 2], [1, 1]]);
});

test('the zip of what extract gives holds the native EXTRACT\'s files, as bsdtar reads it', (t) => {
  const bsdtar = ['/usr/bin/bsdtar', '/bin/bsdtar'].find((p) => existsSync(p));
  if (!bsdtar) {
    t.skip('bsdtar (libarchive-tools) is not installed');
    return;
  }
  const expected = nativeOn(rom, 'EXTRACT', 'out').written;
  withTempDir((dir) => {
    writeFileSync(path.join(dir, 'all.zip'), storedZip(core.extract(rom, 'in.rom').files));
    mkdirSync(path.join(dir, 'unpacked'));
    execFileSync(bsdtar, ['-xf', path.join(dir, 'all.zip'), '-C', path.join(dir, 'unpacked')]);
    const names = readdirSync(path.join(dir, 'unpacked')).sort();
    assert.deepEqual(names, Object.keys(expected).sort());
    for (const name of names) assert.ok(readFileSync(path.join(dir, 'unpacked', name)).equals(expected[name]), name);
  });
});

test('the page\'s client reads outcomes, fit figures and non-images from the core\'s documents', () => {
  const names = { rom: 'sample.rom', second: 'logo.bmp', output: 'out.rom' };
  const warned = client.apply('LOGO', rom, bmp, { lx: '600', ly: '400' }, names);
  assert.equal(warned.state, 'warning');
  assert.deepEqual(warned.warnings,
    ['the logo reaches past the screen: left 600 + width 320 = 920 > 640, top 400 + height 120 = 520 > 480']);
  assert.equal(client.preview(bmp, { lx: '600', ly: '400' }, 'logo.bmp').warning, warned.warnings[0]);
  assert.equal(client.preview(bmp, { lx: '24', ly: '40' }, 'logo.bmp').warning, '');
  assert.equal(client.preview(bmp, { lx: '700' }, 'logo.bmp').warning, '-lx700 is past the screen; the logo is centred');
  assert.equal(client.preview(bmp, {}, 'logo.bmp').colourWarning, '');
  assert.equal(client.fieldProblem('ly', 'x'), '-lyx: -ly takes only decimal digits, no sign');
  const failed = client.apply('USER', rom, optionRom(32 * 1024), {}, names);
  assert.deepEqual([failed.state, failed.image, failed.failure.message], ['error', null, 'Out of usercode space']);

  // The fit figure is LOGO's dry run: what LOGO writes into the header, or
  // what it says when there is no room; the dry run gives no image.
  const fits = client.fit(rom, bmp, { lp: true }, names);
  const written = nativeRun('LOGO', sample, logo, { lp: true }).image;
  const header = moduleChain(written).find((m) => m.id >> 8 === 0x4c);
  assert.deepEqual(fits, { known: true, fits: true, payload: header.compress, footprint: written.readUInt32LE(header.offset + 23),
    warnings: [] });
  const dry = core.run('LOGO', rom, bmp, { lx: '600', ly: '400' }, names, true);
  assert.equal(dry.image, null);
  assert.deepEqual(JSON.parse(dry.json), nativeRun('LOGO', sample, logo, { lx: '600', ly: '400' }, { dryRun: true }).document);
  assert.match(dry.messages, /\nWould write out\.rom: logo module at 0x4000, payload \d+ bytes of its footprint of 40960, \d+ to spare\n\nDry run: nothing written\n$/);
  assert.deepEqual(client.fit(rom, bmp, { lx: '600', ly: '400' }, names).warnings, warned.warnings);
  const noisy = client.fit(rom, noiseBmp(), {}, names);
  const native = nativeRun('LOGO', sample, file('noise.bmp', noiseBmp()));
  assert.match(native.messages, new RegExp(`needs ${noisy.payload} bytes, ${noisy.footprint} available`));
  assert.equal(noisy.fits, false);
  const noLogo = client.fit(romWithoutLogo(), bmp, {}, names);
  assert.deepEqual([noLogo.known, noLogo.failure.message], [false, 'BIOS ROM contains no logo']);

  const got = client.get('GETLOGO', rom, 'sample.rom');
  assert.equal(got.line, messagesOf(nativeGetLogo(rom).line).trim().split('\n')[0]);
  assert.equal(client.inspect(rom, 'sample.rom').problem, null);
  assert.equal(client.inspect(Buffer.from('notes'), 'notes.txt').problem, 'no system control block');
  assert.equal(client.inspect(new Uint8Array(0), 'empty.rom').problem, 'an empty file');
});
