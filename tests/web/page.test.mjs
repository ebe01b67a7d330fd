// The page's pure helpers, imported from the built page.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  arrowStep, moduleCells, movedPosition, opaqueFrame, PageError, usercodeCells,
} from '../../build-web/app.js';
import {
  browserDecodes, choiceSwitches, downloadName, getterName, grouped, History, isPicture, pictureFormat, sortDropped,
  stepLabel,
} from '../../build-web/session.js';
import { crc32, storedZip } from '../../build-web/zip.js';

test('download names hold the input stem and differ from the input name', () => {
  const cases = [
    // input, what, the name
    ['bios.rom', 'download', 'bios-zozo.rom'],
    ['board.v2.bin', 'download', 'board.v2-zozo.bin'],
    ['BIOS', 'download', 'BIOS-zozo'],
    ['.rom', 'download', '.rom-zozo'],
    ['', 'download', 'image-zozo'],
    ['C:\\fw\\bios.rom', 'download', 'bios-zozo.rom'],
    ['bios.rom', 'GETLOGO', 'bios-logo.bmp'],
    ['bios.rom', 'GETLOGO png', 'bios-logo.png'],
    ['bios.rom', 'GETVGA', 'bios-vga.bin'],
    ['BIOS', 'GETVGA', 'BIOS-vga.bin'],
    ['bios.rom', 'GETUSER', 'bios-user-NIC1-00.bin'],
    ['bios.rom', 'EXTRACT', 'bios-extract.zip'],
  ];
  for (const [input, what, expected] of cases) {
    const [fn, png] = what.split(' ');
    const name = what === 'download' ? downloadName(input)
      : getterName(input, fn, { png: png === 'png', fileName: 'user-NIC1-00.bin' });
    assert.equal(name, expected, `${input} ${what}`);
    assert.notEqual(name, input);
  }
});

test('a picture file is told by its first bytes; the browser decodes JPEG, GIF and WebP', () => {
  const cases = [
    [[0x42, 0x4d, 0, 0], 'BMP'], [[0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a], 'PNG'], [[0xff, 0xd8, 0xff, 0xe0], 'JPEG'],
    [[0x47, 0x49, 0x46, 0x38, 0x39, 0x61], 'GIF'], [[0x52, 0x49, 0x46, 0x46, 1, 0, 0, 0, 0x57, 0x45, 0x42, 0x50], 'WebP'],
    [[0x89, 0x50, 0x4e, 0x47], 'PNG'], [[0x89, 0x50, 0x4e], null], [[0x52, 0x49, 0x46, 0x46, 1, 0, 0, 0, 0x57, 0x41, 0x56, 0x45], null], [[], null],
  ];
  for (const [head, format] of cases) {
    assert.equal(pictureFormat(Uint8Array.from(head)), format, JSON.stringify(head));
    assert.equal(browserDecodes(format), ['JPEG', 'GIF', 'WebP'].includes(format));
  }
});

test('steps are named by their function, file and switches', () => {
  assert.equal(stepLabel('LOGO', 'rose.png', { lp: true }, { left: 160, top: 120 }), 'LOGO rose.png at 160, 120, -lp');
  assert.equal(stepLabel('LOGO', 'rose.png', {}, null), 'LOGO rose.png');
  assert.equal(stepLabel('LOGO', 'rose.jpg', { fit: true, dither: true, lp: false }, { left: 0, top: 40 }),
    'LOGO rose.jpg at 0, 40, -dither -fit');
  assert.equal(stepLabel('DARK', null, { lp: true }), 'DARK');
  assert.equal(stepLabel('VGA', 'vgabios.bin', { id: 'X' }), 'VGA vgabios.bin');
  assert.equal(stepLabel('USER', 'net.rom', { id: 'NET2', r: ' 2A ', etyp: '', la: 'D0000', lx: '5' }),
    'USER net.rom -idNET2 -r2A -laD0000');
  // A module taken out: by its ID, and by its place where several have the ID.
  assert.equal(stepLabel('DELUSER', null, { id: 'NIC1', at: 1, count: 1 }), 'DELUSER -idNIC1');
  assert.equal(stepLabel('DELUSER', null, { id: 'AB  ', at: 2, count: 3 }), 'DELUSER -idAB -at2');
  assert.equal(choiceSwitches({ id: 'NIC1', at: 2, count: 2 }), '-idNIC1 -at2');
});

test('the zip of EXTRACT carries the CRC-32 of its files', () => {
  assert.equal(crc32(new TextEncoder().encode('123456789')), 0xcbf43926);
  assert.equal(crc32(new Uint8Array(0)), 0);
  const zip = storedZip([{ name: 'a.txt', bytes: new TextEncoder().encode('hi\n') }], new Date(2026, 0, 2, 3, 4, 6));
  const view = new DataView(zip.buffer);
  // One stored entry, its local header, then the central directory and its end.
  assert.equal(view.getUint32(0, true), 0x04034b50);
  assert.equal(view.getUint16(8, true), 0, 'stored');
  assert.equal(view.getUint32(14, true), crc32(new TextEncoder().encode('hi\n')));
  assert.equal(view.getUint16(10, true), (3 << 11) | (4 << 5) | 3, 'the time');
  assert.equal(view.getUint16(12, true), (46 << 9) | (1 << 5) | 2, 'the date');
  assert.equal(zip.length, 30 + 5 + 3 + 46 + 5 + 22);
  assert.equal(view.getUint32(zip.length - 22, true), 0x06054b50);
  assert.equal(view.getUint32(zip.length - 6, true), 30 + 5 + 3, 'where the directory starts');
});

test('the history undoes, redoes, and drops the steps ahead when a new one is made', () => {
  const start = { label: null };
  const h = new History(start);
  assert.deepEqual([h.current, h.canUndo, h.canRedo], [start, false, false]);
  assert.equal(h.undo(), null);
  const a = { label: 'a' };
  const b = { label: 'b' };
  const c = { label: 'c' };
  h.push(a);
  h.push(b);
  assert.equal(h.undo(), b);
  assert.equal(h.current, a);
  assert.equal(h.redo(), b);
  assert.equal(h.redo(), null);
  h.undo();
  assert.deepEqual(h.push(c), [b], 'the undone step is gone');
  assert.deepEqual(h.steps, [start, a, c]);
  assert.deepEqual([h.index, h.canRedo], [2, false]);
  const kept = new History(start, [start, a, c], 1);
  assert.equal(kept.current, a);
  assert.throws(() => new History(start, [a], 0), RangeError);
});

test('dropped files: pictures by their first bytes, type or name go to the logo, the rest to the ROM', () => {
  const head = (...bytes) => Uint8Array.from(bytes);
  const files = [
    { name: 'x.dat', type: '', head: head(0x42, 0x4d, 1, 2) },
    { name: 'bios.bin', type: '', head: head(0x55, 0xaa) },
    { name: 'second.png', type: '', head: head(0) },
    { name: 'other.rom', type: '', head: head(0xff) },
  ];
  const sorted = sortDropped(files);
  assert.equal(sorted.bmp, files[0]);
  assert.equal(sorted.rom, files[1]);
  assert.deepEqual(sorted.ignored, [files[2], files[3]]);
  const pictures = [
    ['a', '', head(0x89, 0x50, 0x4e, 0x47)], ['a', '', head(0xff, 0xd8, 0xff)], ['a', '', head(0x47, 0x49, 0x46, 0x38)],
    ['a', '', head(0x52, 0x49, 0x46, 0x46, 0, 0, 0, 0, 0x57, 0x45, 0x42, 0x50)], ['a', 'image/bmp', head()],
    ['LOGO.BMP', '', head()], ['p.jpeg', '', null],
  ];
  for (const [name, type, bytes] of pictures) assert.ok(isPicture(name, type, bytes), `${name} ${type} ${bytes}`);
  assert.ok(!isPicture('bios.rom', 'application/octet-stream', head(0x52, 0x49, 0x46, 0x46, 0, 0, 0, 0, 1)));
});

test('sizes are grouped in thousands whatever the language', () => {
  assert.deepEqual([0, 999, 1000, 38912, 1234567].map(grouped), ['0', '999', '1,000', '38,912', '1,234,567']);
});

test('moving a picture snaps the column to 8 pixels and keeps it on the screen', () => {
  const size = { width: 320, height: 120 };
  const cases = [
    // start, dx, dy, expected
    [{ left: 160, top: 180 }, 0, 0, { left: 160, top: 180 }],
    [{ left: 160, top: 180 }, 7, 1, { left: 160, top: 181 }],
    [{ left: 160, top: 180 }, 8, -1, { left: 168, top: 179 }],
    [{ left: 160, top: 180 }, -1, 0, { left: 152, top: 180 }],
    [{ left: 24, top: 40 }, 37.4, 15.6, { left: 56, top: 56 }],
    [{ left: 13, top: 0 }, 0, 0, { left: 8, top: 0 }],
    [{ left: 160, top: 180 }, 1000, 1000, { left: 320, top: 360 }],
    [{ left: 160, top: 180 }, -1000, -1000, { left: 0, top: 0 }],
  ];
  for (const [start, dx, dy, expected] of cases) {
    assert.deepEqual(movedPosition(start, dx, dy, size), expected, JSON.stringify([start, dx, dy]));
  }
  assert.deepEqual(movedPosition({ left: 0, top: 0 }, 50, 50, { width: 640, height: 480 }), { left: 0, top: 0 });
});

test('arrow keys step 8 columns or 1 row, 8 times as far with Shift', () => {
  assert.deepEqual(arrowStep('ArrowLeft', false), { dx: -8, dy: 0 });
  assert.deepEqual(arrowStep('ArrowRight', true), { dx: 64, dy: 0 });
  assert.deepEqual(arrowStep('ArrowUp', false), { dx: 0, dy: -1 });
  assert.deepEqual(arrowStep('ArrowDown', true), { dx: 0, dy: 8 });
  assert.equal(arrowStep('Enter', false), null);
});

test('map cells are formatted as the verbose listing prints the fields', () => {
  const m = {
    offset: 0x18000, type: 'VGA BIOS', link: 0xfffd8000, b: 1, ver: '1.4', id: 0x5200, sz: 1, c: 5,
    dest: 0xc0000, expanded: 0x6000, compress: 0x1ff2, footprint: 0x8000, check: 'ok',
  };
  assert.deepEqual(moduleCells(m), [
    '00018000', 'VGA BIOS', 'FFFD8000', '1', '1.4', '5200', '01', '5', '000C0000', '00006000', '00001FF2', '00008000', 'ok',
  ]);
  assert.equal(moduleCells({ ...m, type: '' })[1], '-');
  const e = { id: 'NIC1', rev: 0, size: 0x800, ltim: 5, loadaddr: 0xc8000, etim: 6, etyp: 0, entry: 3, check: 'ok' };
  assert.deepEqual(usercodeCells(e), ['NIC1', '00', '00000800', '05', '000C8000', '06', '00', '00000003', 'ok']);
});

test('frames are made opaque and must cover the whole screen', () => {
  const frame = new Uint8ClampedArray(640 * 480 * 4).fill(7);
  const out = opaqueFrame(frame);
  assert.equal(out.length, frame.length);
  assert.deepEqual([...out.subarray(0, 8)], [7, 7, 7, 255, 7, 7, 7, 255]);
  assert.equal(frame[3], 7, 'the input is not changed');
  assert.throws(() => opaqueFrame(new Uint8ClampedArray(640 * 4)), PageError);
  assert.throws(() => opaqueFrame(undefined), PageError);
});
