// A stand-in for zozo.js that the browser test serves in place of the real
// loader to drive the page through every path of the core's JavaScript API
// before the core implements it. It does not imitate the core's results: it
// returns fixed maps and simple frames, and writes what it was called with
// into the images it returns, so the test can see what the page passed.

const W = 640;
const H = 480;

// A screen whose background has alpha 0 (the page must paint it opaque) with
// one filled rectangle.
function frameWith(rect, rgb) {
  const frame = new Uint8ClampedArray(W * H * 4);
  for (let y = rect.top; y < Math.min(H, rect.top + rect.height); ++y) {
    for (let x = rect.left; x < Math.min(W, rect.left + rect.width); ++x) {
      frame.set([...rgb, 255], (y * W + x) * 4);
    }
  }
  return frame;
}

function bmpSize(bmp) {
  if (bmp.length < 26 || bmp[0] !== 0x42 || bmp[1] !== 0x4d) return null;
  const view = new DataView(bmp.buffer, bmp.byteOffset, bmp.byteLength);
  return { width: view.getUint32(18, true), height: view.getInt32(22, true) };
}

const core = {
  info(rom) {
    return {
      exitCode: 0,
      text: 'fake INFO listing\n',
      romSize: rom.length,
      controlBlock: { offset: 0x1000, firstModule: 0xfffc2000 },
      modules: [
        { offset: 0x2000, link: 0xfffd8000, b: 1, ver: '1.4', id: 0x4c00, sz: 1, c: 5, dest: 0, expanded: 0x4b0a,
          compress: 0x0c31, footprint: 0x8000, type: 'logo', check: 'ok' },
        { offset: 0x18000, link: 0, b: 1, ver: '1.4', id: 0x5200, sz: 1, c: 5, dest: 0xc0000, expanded: 0x6000,
          compress: 0x1ff2, footprint: 0x8000, type: 'VGA BIOS', check: 'ok' },
        { offset: 0x20000, link: 0, b: 1, ver: '1.0', id: 0x4100, sz: 0, c: 9, dest: 0, expanded: 0x10,
          compress: 0x10, footprint: 0x10, type: '', check: 'unknown method 9' },
      ],
      usercode: {
        entries: [{ id: 'NIC1', rev: 0, size: 0x800, ltim: 5, loadaddr: 0xc8000, etim: 6, etyp: 0, entry: 3 }],
        available: 30608,
      },
    };
  },
  currentLogo() {
    const rect = { left: 288, top: 224, width: 64, height: 32 };
    return { ok: true, ...rect, customPalette: false, frame: frameWith(rect, [0, 170, 0]) };
  },
  convertLogo(bmp, fields) {
    const size = bmpSize(bmp);
    if (!size) return { ok: false, messages: '\nfake detail: not a BMP\nERROR: fake BMP failure\x07\n' };
    const x = fields.lx === '' ? 0xffff : Number(fields.lx);
    const y = fields.ly === '' ? 0xffff : Number(fields.ly);
    const left = x < W ? x : (W - size.width) / 2;
    const top = y < H ? y : (H - size.height) / 2;
    const rect = { left: left - (left % 8), top, width: size.width, height: size.height };
    return {
      ok: true, ...size, left, top, customPalette: fields.lp,
      frame: frameWith(rect, fields.lp ? [255, 85, 255] : [255, 255, 85]),
      warnings: [],
    };
  },
  runFunction(fn, rom, second, fields) {
    if (fn === 'USER') {
      return { exitCode: 6, image: null, messages: '\nfake detail line\nERROR: fake failure of USER\x07\n' };
    }
    const image = new Uint8Array(rom);
    const names = ['lx', 'ly', 'lp', 'id', 'r', 'etyp', 'ltim', 'etim', 'la', 'ent'];
    const record = `${fn} second=${second ? second.length : 'none'} ` + names.map((n) => `${n}=${fields[n]}`).join(' ');
    image.set(new TextEncoder().encode(record + '\0'));
    return { exitCode: 0, image, messages: '\nDone!\n' };
  },
};

export default function createZozo() {
  return Promise.resolve(core);
}
