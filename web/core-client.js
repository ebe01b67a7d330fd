// The one module that knows the core's JavaScript API (web/README.md): it
// loads the core and turns its calls and results into what the page works
// with. Whatever the core returns as text that the page needs as data (the
// warnings, the error line, the sizes of "Out of ROM space") is read here and
// nowhere else, so a core that returns data instead changes only this file.
//
//   core.info(rom, romName) -> { exitCode, text, romSize, controlBlock, modules, usercode }
//   core.currentLogo(rom, romName) ->
//     { ok: true, width, height, left, top, customPalette, frame } | { ok: false, exitCode, messages }
//   core.convertLogo(picture, { lx, ly, lp, dither, fit }, name) -> the same shape, with
//     description (what was made of the file) and warnings, positionWarnings (texts)
//   core.run(fn, rom, second, fields, { rom, second, output }) -> { exitCode, image | null, messages }
//   core.lh5Compress(data) -> { ok: true, payload } | { ok: false, exitCode, messages }
//   core.getLogo(rom, romName, png), core.getVga(rom, romName) -> { exitCode, bytes | null, messages }
//   core.fieldProblem(name, text) -> "" or the command line's detail line for the value
// A picture for LOGO is a file's bytes, or one the page decoded itself:
// { width, height, rgb (red, green, blue per pixel), format: 'JPEG' | 'GIF' | 'WebP' }.

// API name -> [name bound by the wasm module, its number of arguments]. run()
// is bound as runFunction(): emscripten's module object has a run() of its own.
export const CORE_EXPORTS = {
  info: ['info', 2],
  currentLogo: ['currentLogo', 2],
  convertLogo: ['convertLogo', 3],
  run: ['runFunction', 5],
  lh5Compress: ['lh5Compress', 1],
  getLogo: ['getLogo', 3],
  getVga: ['getVga', 2],
  fieldProblem: ['fieldProblem', 2],
};

// Loads the core; `options` go to the emscripten factory (node passes the
// bytes of zozo.wasm as wasmBinary). Bound functions take exactly their
// number of arguments, so left-out trailing ones are passed as undefined.
export async function loadCore(options = {}) {
  const { default: createZozo } = await import(new URL('./zozo.js', import.meta.url).href);
  const module = await createZozo(options);
  const core = {};
  for (const [name, [bound, arity]] of Object.entries(CORE_EXPORTS)) {
    if (typeof module[bound] !== 'function') continue;
    core[name] = (...args) => {
      while (args.length < arity) args.push(undefined);
      return module[bound](...args);
    };
  }
  return Object.freeze(core);
}

// The core's text as the page shows it: no bell, no leading blank lines.
export function cleanText(text) {
  return String(text || '').replace(/\x07/g, '').replace(/^\n+/, '');
}

// The failure a run's text ends with: { message, detail } (the lines before
// the "ERROR:" line, without the warnings), or null when there is none.
export function failureOf(text) {
  const lines = cleanText(text).split('\n').filter((line) => line !== '');
  const at = lines.findLastIndex((line) => line.startsWith('ERROR: '));
  if (at < 0) return null;
  const detail = lines.slice(0, at).filter((line) => !line.startsWith('Warning: ')).join('\n');
  return { message: lines[at].slice('ERROR: '.length), detail };
}

// The warnings a run printed, without their "Warning: " lead.
export function warningsOf(text) {
  return cleanText(text).split('\n').filter((line) => line.startsWith('Warning: '))
    .map((line) => line.slice('Warning: '.length));
}

// The sizes "Out of ROM space" gives for a payload larger than its module's footprint.
const OVER_FOOTPRINT = /The compressed payload needs (\d+) bytes, (\d+) available in the module's footprint/;

// An outcome as the page shows it: "ok", "warning" (done, with warnings) or "error".
function outcome(exitCode, messages) {
  const warnings = exitCode === 0 ? warningsOf(messages) : [];
  return {
    exitCode,
    messages: cleanText(messages),
    state: exitCode !== 0 ? 'error' : warnings.length ? 'warning' : 'ok',
    warnings,
    failure: exitCode !== 0 ? failureOf(messages) ?? { message: `exit code ${exitCode}`, detail: '' } : null,
  };
}

const HEADER_SIZE = 27; // a module's header, and the offsets of two of its fields
const HEADER_COMPRESSED = 19;
const HEADER_FOOTPRINT = 23;

function u32(bytes, at) {
  return new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength).getUint32(at, true);
}

export class CoreClient {
  constructor(core) {
    const missing = Object.keys(CORE_EXPORTS).filter((name) => typeof core[name] !== 'function');
    if (missing.length) throw new Error(`the core has no ${missing.map((name) => `${name}()`).join(', ')}`);
    this.core = core;
    this.infos = new WeakMap(); // image -> its INFO
  }

  // INFO of an image for the map, with `problem`: why it is not an image
  // this tool can change ("no system control block"), or null.
  inspect(rom, name) {
    let info = this.infos.get(rom);
    if (!info) {
      info = this.core.info(rom, name);
      this.infos.set(rom, info);
    }
    const problem = rom.length === 0 ? 'an empty file' : info.controlBlock ? null : 'no system control block';
    return { ...info, text: String(info.text).replace(/\x07/g, ''), problem };
  }

  // The logo an image holds, as the boot screen shows it.
  currentLogo(rom, name) {
    const result = this.core.currentLogo(rom, name);
    return result.ok ? result : { ...result, ...outcome(result.exitCode, result.messages) };
  }

  // The picture LOGO would put into an image with these fields, what was
  // made of the file, and the warnings it would print about it: `warning`
  // those of the position ("" when none), `colourWarning` that of the colours.
  preview(picture, fields, name) {
    const result = this.core.convertLogo(picture, fields, name);
    if (!result.ok) return { ...result, ...outcome(result.exitCode, result.messages) };
    const position = [...result.positionWarnings];
    const colour = [...result.warnings].filter((w) => !position.includes(w));
    return { ...result, warning: position.join('; '), colourWarning: colour.join('; ') };
  }

  // Why the command line refuses `text` as the value of field `name`
  // ("lx"), in its words, or "" when it takes it.
  fieldProblem(name, text) {
    return String(this.core.fieldProblem(name, text));
  }

  // DARK, LOGO, VGA or USER on an image: { image | null, exitCode, messages, state, warnings, failure }.
  apply(fn, rom, second, fields, names) {
    const result = this.core.run(fn, rom, second, fields, names);
    return { image: result.exitCode === 0 ? result.image : null, ...outcome(result.exitCode, result.messages) };
  }

  // The compressed size of the picture against the footprint of the image's
  // logo module, as LOGO finds them: { known: true, fits, payload, footprint },
  // or { known: false, ...outcome } when LOGO fails for another reason.
  fit(rom, bmp, fields, names) {
    const result = this.apply('LOGO', rom, bmp, fields, names);
    if (result.image) {
      const logos = this.inspect(rom, names.rom).modules.filter((m) => m.type === 'logo');
      // The module LOGO wrote: the logo module whose header changed (the
      // first one when a header came out as it was).
      const changed = logos.find((m) => result.image.subarray(m.offset, m.offset + HEADER_SIZE)
        .some((byte, i) => byte !== rom[m.offset + i])) || logos[0];
      if (changed) {
        return { known: true, fits: true, payload: u32(result.image, changed.offset + HEADER_COMPRESSED),
          footprint: u32(result.image, changed.offset + HEADER_FOOTPRINT) };
      }
    }
    const over = result.failure && result.failure.message === 'Out of ROM space' && OVER_FOOTPRINT.exec(result.failure.detail);
    if (over) return { known: true, fits: false, payload: Number(over[1]), footprint: Number(over[2]) };
    return { known: false, ...result };
  }

  // GETLOGO and GETVGA: the file the command line writes for the image (for
  // GETLOGO with `png` a PNG), or why not.
  get(fn, rom, name, png = false) {
    const result = fn === 'GETLOGO' ? this.core.getLogo(rom, name, png) : this.core.getVga(rom, name);
    return { bytes: result.exitCode === 0 ? result.bytes : null, ...outcome(result.exitCode, result.messages) };
  }
}
