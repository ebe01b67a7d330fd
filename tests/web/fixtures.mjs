// Inputs the web tests share, made from the sample files or generated, and
// the boot screen model the painted screens are checked against.

import { readFileSync } from 'node:fs';
import { deflateSync } from 'node:zlib';
import { noise, sampleLogo, sampleRom, wordText } from './native.mjs';

export const rom = readFileSync(sampleRom);
export const bmp = readFileSync(sampleLogo);

// The sample ROM with its logo module's type byte changed: no logo.
export function romWithoutLogo() {
  const image = Buffer.from(rom);
  image[0x4000 + 8] = 0x4e;
  return image;
}

// The sample ROM with bytes of the last module's LH5 stream overwritten: that
// module fails its check.
export function romWithBadModule() {
  const image = Buffer.from(rom);
  image.fill(0xff, 0x18050, 0x18090);
  return image;
}

// The sample ROM with its usercode area moved to 0x14000 (the header, NIC1's
// data and the two descriptors at the top): the area lies over the VGA BIOS
// module's fill, and its descriptors over the next module's payload.
export function romWithAreaOverModules() {
  const image = Buffer.from(rom);
  const area = 0x28000, space = 0x8000, to = 0x14000;
  image.fill(0xff, area, area + space);
  rom.copy(image, to, area, area + 0x810);
  rom.copy(image, to + space - 64, area + space - 64, area + space);
  return image;
}

// The sample ROM cut 3 bytes after the "B" of its control block: the search
// for it reads past the end of the file.
export function romCutShort() {
  return rom.subarray(0, 0x3e003);
}

// The sample ROM at the end of `size` bytes of 0xFF: its pointers, masked to
// the larger image, still reach its chain.
export function romOfSize(size) {
  const image = Buffer.alloc(size, 0xff);
  rom.copy(image, size - rom.length);
  return image;
}

// A VGA BIOS image of `size` bytes: option ROM header, then text and noise.
export function vgaBios(size = 24 * 1024) {
  const image = Buffer.concat([wordText(size / 2, 31), noise(size / 2, 37)]);
  image[0] = 0x55;
  image[1] = 0xaa;
  image[2] = size / 512;
  return image;
}

// An option ROM of `size` bytes (a multiple of 2048) whose bytes sum to 0.
export function optionRom(size = 2048, seed = 41) {
  const image = Buffer.from(noise(size, seed));
  image[0] = 0x55;
  image[1] = 0xaa;
  image[2] = size / 512;
  image[size - 1] = 0;
  let sum = 0;
  for (const byte of image) sum += byte;
  image[size - 1] = (256 - (sum & 0xff)) & 0xff;
  return image;
}

// BMP variants. Offsets: bits per pixel at 28, palette from 54, pixels from 118.
export function bmpWith(patch) {
  const image = Buffer.from(bmp);
  patch(image);
  return image;
}
export const badBmps = {
  'two colour planes': bmpWith((b) => b.writeUInt16LE(2, 26)),
  'cut short in its palette': bmp.subarray(0, 80),
  'width not a multiple of 8': bmpWith((b) => b.writeInt32LE(321, 18)),
  'not a BMP': Buffer.from('not a picture at all'),
};

// --- PNG files ------------------------------------------------------------------

const crcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k += 1) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(bytes) {
  let c = 0xffffffff;
  for (const byte of bytes) c = crcTable[(c ^ byte) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function chunk(type, data) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(data.length, 0);
  head.write(type, 4, 'latin1');
  const tail = Buffer.alloc(4);
  tail.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])), 0);
  return Buffer.concat([head, data, tail]);
}

// An 8-bit RGB PNG of `width` x `height` pixels, `rgb` holding red, green,
// blue per pixel, rows from the top.
export function rgbPng(width, height, rgb) {
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(width, 0);
  ihdr.writeUInt32BE(height, 4);
  ihdr.set([8, 2, 0, 0, 0], 8);
  const rows = Buffer.alloc((width * 3 + 1) * height);
  for (let y = 0; y < height; y += 1) {
    Buffer.from(rgb.buffer, rgb.byteOffset + y * width * 3, width * 3).copy(rows, y * (width * 3 + 1) + 1);
  }
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), chunk('IHDR', ihdr),
    chunk('IDAT', deflateSync(rows)), chunk('IEND', Buffer.alloc(0))]);
}

// A picture of many colours, larger than the screen: 800 x 500 of smooth
// gradients, as red, green, blue per pixel.
export function gradient(width = 800, height = 500) {
  const rgb = new Uint8Array(width * height * 3);
  for (let y = 0; y < height; y += 1) {
    for (let x = 0; x < width; x += 1) {
      const i = (y * width + x) * 3;
      rgb[i] = (x * 255) / (width - 1);
      rgb[i + 1] = (y * 255) / (height - 1);
      rgb[i + 2] = ((x + y) * 97) % 256;
    }
  }
  return { width, height, rgb };
}

// logo.bmp with palette entry 0 (the background of the picture) dark teal:
// with the custom palette, the whole screen around the logo shows it.
export const tealBmp = bmpWith((b) => b.set([0x60, 0x40, 0x10, 0], 54));

// --- The boot screen model ---------------------------------------------------

// A 6-bit DAC component at 8 bits.
export const dac8 = (v) => ((v << 2) | (v >> 4)) & 0xff;

// The DAC register each colour value shows through in the 16-colour modes.
const registers = [0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38, 0x39, 0x3a, 0x3b, 0x3c, 0x3d, 0x3e, 0x3f];

// The default colour of a colour value: register bits 0/3 blue, 1/4 green,
// 2/5 red, the low bit 2/3 and the high bit 1/3 of full intensity (63).
export function defaultColour(value) {
  const reg = registers[value];
  const part = (low, high) => dac8(((reg >> low) & 1) * 42 + ((reg >> high) & 1) * 21);
  return [part(2, 5), part(1, 4), part(0, 3)];
}

// The logo as GETLOGO writes it (a 4-bit BMP: colour values as pixel
// values; the custom palette as shown, when there is one) and the line it
// prints, as { width, height, left, top, custom, values(x, y), palette }.
export function parseLogo(getlogoBmp, line) {
  const m = /Logo (\d+) x (\d+) at left (\d+), top (\d+): .*?( -lp)?$/m.exec(line);
  if (!m) throw new Error(`no logo line in ${JSON.stringify(line)}`);
  const [width, height, left, top] = m.slice(1, 5).map(Number);
  const offset = getlogoBmp.readUInt32LE(10);
  const rowBytes = Math.ceil(width / 2 / 4) * 4;
  const palette = [];
  for (let i = 0; i < 16; ++i) {
    const p = 54 + 4 * i;
    palette.push([getlogoBmp[p + 2], getlogoBmp[p + 1], getlogoBmp[p]]);
  }
  const value = (x, y) => {
    const byte = getlogoBmp[offset + (height - 1 - y) * rowBytes + (x >> 1)];
    return x & 1 ? byte & 0x0f : byte >> 4;
  };
  return { width, height, left, top, custom: Boolean(m[5]), value, palette };
}

// The 640 x 480 RGBA screen the boot screen shows with that logo: its planes
// at the byte column of its left edge, every colour value through the custom
// palette when it has one, else through the default one; colour value 0
// around it.
export function expectedScreen(logo) {
  const colour = logo.custom ? (v) => logo.palette[v] : defaultColour;
  const x0 = logo.left & ~7;
  const screen = new Uint8Array(640 * 480 * 4);
  for (let y = 0; y < 480; ++y) {
    for (let x = 0; x < 640; ++x) {
      const inside = x >= x0 && x < x0 + logo.width && y >= logo.top && y < logo.top + logo.height;
      const v = inside ? logo.value(x - x0, y - logo.top) : 0;
      screen.set([...colour(v), 255], (y * 640 + x) * 4);
    }
  }
  return screen;
}

// The first pixels where two screens differ, for a readable failure.
export function screenDifferences(actual, expected, limit = 5) {
  const found = [];
  for (let i = 0; i < expected.length && found.length < limit; i += 4) {
    if (actual[i] !== expected[i] || actual[i + 1] !== expected[i + 1] || actual[i + 2] !== expected[i + 2] ||
        actual[i + 3] !== expected[i + 3]) {
      const p = i / 4;
      found.push(`(${p % 640}, ${Math.floor(p / 640)}): ${[...actual.subarray(i, i + 4)]} instead of ${[...expected.subarray(i, i + 4)]}`);
    }
  }
  if (actual.length !== expected.length) found.push(`${actual.length} bytes instead of ${expected.length}`);
  return found;
}

// An uncompressed 4-bit BMP of `width` x `height` with logo.bmp's palette
// and the colour value value(x, y) at each pixel (rows from the top).
export function paletteBmp(width, height, value) {
  const rowBytes = Math.ceil(width / 2 / 4) * 4;
  const offset = 14 + 40 + 64;
  const image = Buffer.alloc(offset + rowBytes * height);
  image.write('BM', 0, 'latin1');
  image.writeUInt32LE(image.length, 2);
  image.writeUInt32LE(offset, 10);
  image.writeUInt32LE(40, 14);
  image.writeInt32LE(width, 18);
  image.writeInt32LE(height, 22);
  image.writeUInt16LE(1, 26);
  image.writeUInt16LE(4, 28);
  image.writeUInt32LE(rowBytes * height, 34);
  image.writeUInt32LE(16, 46);
  bmp.copy(image, 54, 54, 54 + 64);
  for (let y = 0; y < height; ++y) {
    const row = offset + (height - 1 - y) * rowBytes;
    for (let x = 0; x < width; ++x) image[row + (x >> 1)] |= (value(x, y) & 15) << (x & 1 ? 0 : 4);
  }
  return image;
}

// A 640 x 480 picture of noise: its compressed size is far above the sample's logo footprint.
export function noiseBmp(seed = 11) {
  const values = noise(640 * 480, seed);
  return paletteBmp(640, 480, (x, y) => values[y * 640 + x]);
}
