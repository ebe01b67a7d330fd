// node lh5_web_bench.mjs WEB_BUILD_DIR REPS FILE...
// Compresses each file REPS times with the page's WebAssembly core
// (lh5Compress, the copies in and out of the wasm heap included) and prints
// "<file> <bytes> <compressed bytes> <MB/s>", the best of the repetitions
// (MB = 1,000,000 bytes), as lh5_bench does for the native build.

import { readFileSync } from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

const [webBuild, repsText, ...files] = process.argv.slice(2);
const reps = Number(repsText);
if (!webBuild || !(reps >= 1) || files.length === 0) {
  console.error('usage: node lh5_web_bench.mjs WEB_BUILD_DIR REPS FILE...');
  process.exit(1);
}
const { loadCore } = await import(pathToFileURL(path.resolve(webBuild, 'app.js')).href);
const core = await loadCore({ wasmBinary: readFileSync(path.resolve(webBuild, 'zozo.wasm')) });

for (const file of files) {
  const data = readFileSync(file);
  let best = Infinity;
  let size = 0;
  for (let r = 0; r < reps; ++r) {
    const start = process.hrtime.bigint();
    const result = core.lh5Compress(data);
    const seconds = Number(process.hrtime.bigint() - start) / 1e9;
    if (!result.ok) throw new Error(`${file}: ${result.messages}`);
    size = result.payload.length;
    best = Math.min(best, seconds);
  }
  console.log(`${file} ${data.length} ${size} ${(data.length / 1e6 / best).toFixed(2)}`);
}
