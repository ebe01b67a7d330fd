// The native command line tool and the helpers the tests compare the
// WebAssembly core with. ZOZO_NATIVE_BUILD names the native build directory
// holding zozo (scripts/test-web.sh sets it).

import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

export const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
export const webBuild = path.join(repoRoot, 'build-web');
export const nativeBuild = process.env.ZOZO_NATIVE_BUILD || path.join(repoRoot, 'build-web-native');
export const sampleRom = path.join(repoRoot, 'examples', 'sample.rom');
export const sampleLogo = path.join(repoRoot, 'examples', 'logo.bmp');

export function withTempDir(fn) {
  const dir = mkdtempSync(path.join(tmpdir(), 'zozo-web-test-'));
  try {
    return fn(dir);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

// Runs the native tool; returns its exit code and output (decoded as UTF-8,
// as the core's messages are).
export function runNative(args, cwd) {
  try {
    const stdout = execFileSync(path.join(nativeBuild, 'zozo'), args, { cwd, encoding: 'utf8', stdio: 'pipe' });
    return { code: 0, stdout };
  } catch (error) {
    if (typeof error.status !== 'number') throw error;
    return { code: error.status, stdout: error.stdout, stderr: error.stderr };
  }
}

// What the native tool printed, as the page shows it: the banner (printed
// for a rejected command line even with -n) and the bell taken out.
export function messagesOf(stdout) {
  return stdout.replace(/^\nZOZO\.EXE Version [^\n]*\nCopyright [^\n]*\n/, '').replace(/\x07/g, '');
}

// The switches the page's fields stand for, in the order the core passes
// them: LOGO takes the position and palette fields, USER the descriptor's.
export function switchesFor(fn, fields = {}) {
  const names = { LOGO: ['lx', 'ly'], USER: ['id', 'r', 'etyp', 'ltim', 'etim', 'la', 'ent'] }[fn] || [];
  const switches = names.filter((name) => fields[name]).map((name) => `-${name}${fields[name]}`);
  if (fn === 'LOGO') for (const name of ['lp', 'dither', 'fit']) if (fields[name]) switches.push(`-${name}`);
  return switches;
}

// The document a native run printed under --json.
export function documentOf(run) {
  if (!run.stdout.endsWith('\n') || run.stdout.indexOf('\n') !== run.stdout.length - 1) {
    throw new Error(`--json printed more than one line: ${run.stdout}`);
  }
  return JSON.parse(run.stdout);
}

// Runs a function natively on files of the given names in a fresh directory:
// `zozo FN <rom> [<second>] out.rom <switches> -n`, and the same with --json
// in place of -n (with --dry-run too for `dryRun`). Resolves to the exit
// code, the messages as the page shows them, the output image (null when the
// run left none) and the document.
export function nativeRun(fn, romFile, secondFile, fields = {}, { dryRun = false } = {}) {
  return withTempDir((dir) => {
    const args = [fn];
    for (const file of [romFile, secondFile]) {
      if (!file) continue;
      writeFileSync(path.join(dir, file.name), file.bytes);
      args.push(file.name);
    }
    args.push('out.rom', ...switchesFor(fn, fields), ...(dryRun ? ['--dry-run'] : []));
    const json = runNative([...args, '--json'], dir);
    rmSync(path.join(dir, 'out.rom'), { force: true });
    const run = runNative([...args, '-n'], dir);
    if (json.code !== run.code) throw new Error(`--json exited with ${json.code}, the text run with ${run.code}`);
    let image = null;
    try {
      image = readFileSync(path.join(dir, 'out.rom'));
    } catch {
      // no output
    }
    return { code: run.code, messages: messagesOf(run.stdout), image, document: documentOf(json) };
  });
}

// INFO of an image: exit code, messages and document.
export function nativeInfo(romFile) {
  return withTempDir((dir) => {
    writeFileSync(path.join(dir, romFile.name), romFile.bytes);
    const run = runNative(['INFO', romFile.name, '-n'], dir);
    const json = runNative(['INFO', romFile.name, '--json'], dir);
    return { code: run.code, messages: messagesOf(run.stdout), document: documentOf(json) };
  });
}

// GETLOGO of an image: the BMP (or, to a name ending in .png, the PNG) it
// writes and the line it prints.
export function nativeGetLogo(image, name = 'logo.bmp') {
  return withTempDir((dir) => {
    writeFileSync(path.join(dir, 'in.rom'), image);
    const run = runNative(['GETLOGO', 'in.rom', name, '-n'], dir);
    if (run.code !== 0) throw new Error(`native GETLOGO exited with ${run.code}: ${run.stdout}`);
    return { bmp: readFileSync(path.join(dir, name)), line: run.stdout };
  });
}

// GETVGA of an image: the VGA BIOS it writes.
export function nativeGetVga(image) {
  return withTempDir((dir) => {
    writeFileSync(path.join(dir, 'in.rom'), image);
    const run = runNative(['GETVGA', 'in.rom', 'vga.bin', '-n'], dir);
    if (run.code !== 0) throw new Error(`native GETVGA exited with ${run.code}: ${run.stdout}`);
    return readFileSync(path.join(dir, 'vga.bin'));
  });
}

// The module rows of a native INFO listing: offset, type ("-" for none), the
// header fields as printed, the check.
export function infoRows(listing) {
  const line = /^([0-9A-F]{8}) ([0-9A-F]{8}) (\d+) (.\..) ([0-9A-F]{4}) (\d+) (\d+) ([0-9A-F]{8}) ([0-9A-F]{8}) ([0-9A-F]{8}) ([0-9A-F]{8}) (.{8}) (.*)$/;
  return listing.split('\n').map((text) => line.exec(text)).filter(Boolean).map((m) => {
    const [offset, link, b, ver, id, sz, c, dest, expanded, compress, footprint, type, check] = m.slice(1);
    return [offset, type.trim() || '-', link, b, ver, id, sz, c, dest, expanded, compress, footprint, check];
  });
}

const headerSize = 27;

// Header fields of the modules in an image's chain, walked as the tool walks
// it: the first control block ("BDORIZ") with a non-zero pointer, pointers
// masked to the image, up to a header that would lie past the end.
export function moduleChain(image) {
  const bytes = Buffer.from(image);
  const mask = ((bytes.length & 0xffff0000) - 1) >>> 0;
  let from = 0;
  let chain = 0;
  for (;;) {
    const found = bytes.indexOf('BDORIZ', from, 'latin1');
    if (found < 0) return [];
    chain = (bytes.readUInt32LE(found + 119) & mask) >>> 0;
    if (chain !== 0) break;
    from = found + 128;
  }
  const modules = [];
  for (let step = 0; chain !== 0 && chain + headerSize <= bytes.length && step < bytes.length / headerSize; ++step) {
    const h = bytes.subarray(chain, chain + headerSize);
    modules.push({
      offset: chain,
      link: h.readUInt32LE(0),
      id: h.readUInt16LE(7),
      method: h[10],
      expanded: h.readUInt32LE(15),
      compress: h.readUInt32LE(19),
      payload: bytes.subarray(chain + headerSize, chain + headerSize + h.readUInt32LE(19)),
    });
    chain = (h.readUInt32LE(0) & mask) >>> 0;
  }
  return modules;
}

// The payload the native VGA function stores for `data` in the sample ROM's
// VGA BIOS module: the tool's own LH5 compression of it.
export function nativeVgaPayload(data) {
  return withTempDir((dir) => {
    writeFileSync(path.join(dir, 'vga.bin'), data);
    const run = runNative(['VGA', sampleRom, 'vga.bin', 'out.rom', '-s'], dir);
    if (run.code !== 0) throw new Error(`native VGA exited with ${run.code}: ${run.stdout}`);
    const vga = moduleChain(readFileSync(path.join(dir, 'out.rom'))).find((m) => m.id >> 8 === 0x52);
    if (!vga) throw new Error('no VGA BIOS module in the native output');
    return Buffer.from(vga.payload);
  });
}

// Deterministic test data: xorshift32 bytes, and text made of words drawn with it.
export function noise(length, seed = 1) {
  const out = new Uint8Array(length);
  let x = seed >>> 0 || 1;
  for (let i = 0; i < length; ++i) {
    x ^= x << 13;
    x >>>= 0;
    x ^= x >>> 17;
    x ^= x << 5;
    x >>>= 0;
    out[i] = x & 0xff;
  }
  return out;
}

export function wordText(length, seed = 7) {
  const words = ['boot', 'logo', 'module', 'chain', 'header', 'payload', 'VGA', 'BIOS', 'usercode', 'ROM', '\n'];
  const pick = noise(length, seed);
  let text = '';
  for (let i = 0; text.length < length; ++i) text += words[pick[i % length] % words.length] + ' ';
  return new TextEncoder().encode(text.slice(0, length));
}
