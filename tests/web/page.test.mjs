// The page script's pure helpers, imported from the built page.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  arrowStep, moduleCells, movedPosition, opaqueFrame, outputName, PageError, usercodeCells,
} from '../../build-web/app.js';

test('download names hold the input stem and differ from the input name', () => {
  const cases = [
    ['bios.rom', 'LOGO', 'bios-logo.rom'],
    ['bios.rom', 'DARK', 'bios-dark.rom'],
    ['board.v2.bin', 'VGA', 'board.v2-vga.bin'],
    ['BIOS', 'USER', 'BIOS-user'],
    ['.rom', 'DARK', '.rom-dark'],
    ['', 'LOGO', 'image-logo'],
    ['C:\\fw\\bios.rom', 'LOGO', 'bios-logo.rom'],
  ];
  for (const [input, fn, expected] of cases) {
    const name = outputName(input, fn);
    assert.equal(name, expected, `${input} ${fn}`);
    assert.notEqual(name, input);
  }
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
  const e = { id: 'NIC1', rev: 0, size: 0x800, ltim: 5, loadaddr: 0xc8000, etim: 6, etyp: 0, entry: 3 };
  assert.deepEqual(usercodeCells(e), ['NIC1', '00', '00000800', '05', '000C8000', '06', '00', '00000003']);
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
