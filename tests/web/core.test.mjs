// The WebAssembly core loaded in node through the page's own loader,
// compared with the native tool byte for byte.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { loadCore } from '../../build-web/app.js';
import { nativeCompressedSize, nativeVgaPayload, noise, webBuild, wordText } from './native.mjs';

const core = await loadCore({ wasmBinary: readFileSync(path.join(webBuild, 'zozo.wasm')) });

function compress(data) {
  const result = core.lh5Compress(data);
  assert.equal(result.ok, true, result.messages);
  assert.ok(result.payload instanceof Uint8Array);
  return Buffer.from(result.payload);
}

test('LH5 payloads equal those the native VGA function stores', () => {
  const inputs = {
    'one byte': Uint8Array.of(0x55),
    'word text, 30 KiB': wordText(30 * 1024),
    'noise, 20 KiB': noise(20 * 1024),
    'zeros, 32 KiB': new Uint8Array(32 * 1024),
    'text then noise across a block': Buffer.concat([wordText(12000, 3), noise(9000, 5), wordText(9000, 9)]),
  };
  for (const [name, data] of Object.entries(inputs)) {
    assert.deepEqual(compress(data), nativeVgaPayload(data), name);
  }
});

test('the kept encoder state does not leak from one call into the next', () => {
  const a = wordText(25000, 11);
  const b = noise(18000, 13);
  const first = compress(a);
  compress(b);
  assert.deepEqual(compress(a), first);
});

test('an input larger than the initial 16 MiB heap compresses (memory growth)', () => {
  const data = Buffer.concat([wordText(12 << 20, 17), noise(12 << 20, 19)]);
  const payload = compress(data);
  assert.equal(payload.readUInt32LE(0), data.length, 'length field');
  assert.equal(payload.at(-1), 0, 'closing byte');
  assert.equal(payload.length, nativeCompressedSize(data));
});
