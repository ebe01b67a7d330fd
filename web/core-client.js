// The one module that knows the core's JavaScript API (web/README.md): it
// loads the core and turns its calls and results into what the page works
// with. Every fact the page needs of a run (the map, the listing, the
// picture, the fit, the warnings, the failure) comes from the run's JSON
// document, the one the command line prints under --json (docs/json.md);
// the text of a run is only shown, never read.
//
//   core.info(rom, romName) -> { exitCode, text, json }
//   core.currentLogo(rom, romName) -> { exitCode, frame | null, messages, json: { picture, warnings } | { error } }
//   core.convertLogo(picture, { lx, ly, lp, dither, fit }, name) -> the same shape, with
//     description: what LOGO -v says of the picture
//   core.run(fn, rom, second, fields, { rom, second, output }, dryRun) -> { exitCode, image | null, messages, json }
//   core.lh5Compress(data) -> { ok: true, payload } | { ok: false, exitCode, messages }
//   core.getLogo(rom, romName, png), core.getVga(rom, romName) -> { exitCode, bytes | null, messages, json }
//   core.getUser(rom, id, at, romName) -> { exitCode, bytes | null, messages, json }
//   core.deleteUser(rom, id, at, { rom, output }) -> { exitCode, image | null, messages, json }
//   core.extract(rom, romName) -> { exitCode, files: [{ name, bytes }] | null, messages, json }
//   core.fieldProblem(name, text) -> "" or the command line's detail line for the value
// A picture for LOGO is a file's bytes, or one the page decoded itself:
// { width, height, rgb (red, green, blue per pixel), format: 'JPEG' | 'GIF' | 'WebP' }.

import { usercodeFileName } from './session.js';

// API name -> [name bound by the wasm module, its number of arguments]. run()
// is bound as runFunction(): emscripten's module object has a run() of its own.
export const CORE_EXPORTS = {
  info: ['info', 2],
  currentLogo: ['currentLogo', 2],
  convertLogo: ['convertLogo', 3],
  run: ['runFunction', 6],
  lh5Compress: ['lh5Compress', 1],
  getLogo: ['getLogo', 3],
  getVga: ['getVga', 2],
  fieldProblem: ['fieldProblem', 2],
  getUser: ['getUser', 4],
  deleteUser: ['deleteUser', 4],
  extract: ['extract', 2],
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

// A module's type as the map names it, by the document's "type".
const TYPE_NAMES = { logo: 'logo', vga: 'VGA BIOS' };
// The ID of the end descriptor, which the map does not list.
const END_ID = 'EOF\u0000';

// The failure a document holds: { message, detail }, or null.
function failureOf(document) {
  return document.error ? { message: document.error.message, detail: document.error.detail || '' } : null;
}

// An outcome as the page shows it: "ok", "warning" (done, with warnings) or
// "error", with the warnings and the failure of the run's document.
function outcome(exitCode, messages, document) {
  const warnings = exitCode === 0 ? document.warnings || [] : [];
  return {
    exitCode,
    messages: cleanText(messages),
    state: exitCode !== 0 ? 'error' : warnings.length ? 'warning' : 'ok',
    warnings,
    failure: exitCode !== 0 ? failureOf(document) ?? { message: `exit code ${exitCode}`, detail: '' } : null,
  };
}

// A module of INFO's document as a row of the map.
function moduleView(m) {
  return {
    offset: m.offset, link: m.link, b: m.b, ver: m.ver, id: m.id, sz: m.sz, c: m.c, dest: m.dest,
    expanded: m.expanded, compress: m.compress, footprint: m.footpr, type: TYPE_NAMES[m.type] || '', check: m.check,
  };
}

// The usercode area of INFO's document as the map shows it: its entries
// (without the end descriptor) and the space left, or why it cannot be used;
// null when there is none.
function usercodeView(document) {
  if (document.usercode_error) {
    return { error: document.usercode_error.detail || document.usercode_error.message };
  }
  const area = document.usercode;
  if (!area) return null;
  // Each module with what GETUSER and DELUSER choose it by: its ID's bytes and
  // its place among the modules of that ID, and the name EXTRACT gives its file.
  const listed = area.modules.filter((e) => e.id !== END_ID);
  const count = {};
  for (const e of listed) count[e.id_hex] = (count[e.id_hex] || 0) + 1;
  const seen = {};
  const entries = listed.map(({ id, id_hex: hex, rev, size, ltim, loadaddr, etim, etyp, entry, check }) => {
    const idBytes = Uint8Array.from(hex.match(/../g), (pair) => Number.parseInt(pair, 16));
    const at = (seen[hex] = (seen[hex] || 0) + 1);
    return { id, rev, size, ltim, loadaddr, etim, etyp, entry, check, idBytes, at, count: count[hex],
      fileName: usercodeFileName(idBytes, at - 1) };
  });
  return area.error ? { start: area.offset, entries, error: area.error.message }
    : { start: area.offset, entries, available: area.available };
}

// A picture answer (currentLogo, convertLogo) as the page shows it.
// `warning`: LOGO's warnings of the position ("" when none); `colourWarning`
// that of the colours, which comes last where the picture's `colour_loss`
// says there is one; `description`: what LOGO -v says of a converted picture.
function pictureView(result) {
  const document = JSON.parse(result.json);
  if (!document.picture) return { ok: false, ...outcome(result.exitCode, result.messages, document) };
  const { width, height, left, top, palette } = document.picture;
  const warnings = document.warnings || [];
  const colour = document.picture.colour_loss ? warnings.slice(-1) : [];
  const position = warnings.slice(0, warnings.length - colour.length);
  return { ok: true, width, height, left, top, customPalette: palette, frame: result.frame, document,
    description: result.description ? String(result.description) : '',
    warning: position.join('; '), colourWarning: colour.join('') };
}

export class CoreClient {
  constructor(core) {
    const missing = Object.keys(CORE_EXPORTS).filter((name) => typeof core[name] !== 'function');
    if (missing.length) throw new Error(`the core has no ${missing.map((name) => `${name}()`).join(', ')}`);
    this.core = core;
    this.infos = new WeakMap(); // image -> its INFO
  }

  // INFO of an image for the map, from INFO's document, with `problem`: why
  // it is not an image this tool can change ("no system control block"), or null.
  inspect(rom, name) {
    let info = this.infos.get(rom);
    if (!info) {
      const result = this.core.info(rom, name);
      const document = JSON.parse(result.json);
      info = {
        exitCode: result.exitCode,
        text: String(result.text).replace(/\x07/g, ''),
        document,
        romSize: document.rom ? document.rom.size : rom.length,
        controlBlock: document.control_block
          ? { offset: document.control_block.offset, firstModule: document.control_block.first_module } : null,
        modules: (document.modules || []).map(moduleView),
        usercode: document.modules ? usercodeView(document) : null,
        failure: failureOf(document),
      };
      this.infos.set(rom, info);
    }
    const problem = rom.length === 0 ? 'an empty file' : info.controlBlock ? null : 'no system control block';
    return { ...info, problem };
  }

  // The logo an image holds, as the boot screen shows it.
  currentLogo(rom, name) {
    return pictureView(this.core.currentLogo(rom, name));
  }

  // The picture LOGO would put into an image with these fields, what was
  // made of the file, and the warnings LOGO would give about it: `warning`
  // those of the position ("" when none), `colourWarning` that of the colours.
  preview(picture, fields, name) {
    return pictureView(this.core.convertLogo(picture, fields, name));
  }

  // Why the command line refuses `text` as the value of field `name`
  // ("lx"), in its words, or "" when it takes it.
  fieldProblem(name, text) {
    return String(this.core.fieldProblem(name, text));
  }

  // DARK, LOGO, VGA or USER on an image:
  // { image | null, document, exitCode, messages, state, warnings, failure }.
  apply(fn, rom, second, fields, names) {
    const result = this.core.run(fn, rom, second, fields, names, false);
    const document = JSON.parse(result.json);
    return { image: result.exitCode === 0 ? result.image : null, document,
      ...outcome(result.exitCode, result.messages, document) };
  }

  // The compressed size of the picture against the footprint of the image's
  // logo module, from LOGO's dry run on the image: { known: true, fits,
  // payload, footprint, warnings }, or { known: false, ...outcome } when LOGO
  // fails for another reason.
  fit(rom, bmp, fields, names) {
    const result = this.core.run('LOGO', rom, bmp, fields, names, true);
    const document = JSON.parse(result.json);
    if (document.fit) {
      return { known: true, fits: document.fit.spare >= 0, payload: document.fit.needed,
        footprint: document.fit.available, warnings: document.warnings || [] };
    }
    return { known: false, ...outcome(result.exitCode, result.messages, document) };
  }

  // GETLOGO, GETVGA and GETUSER: the file the command line writes for the
  // image, or why not; for GETLOGO also its line "Logo 320 x 120 at left 160,
  // top 180: LOGO ... -lx160 -ly180", made from the document. `png`: GETLOGO
  // writes a PNG; `choice` is GETUSER's module: { id (its bytes), at }.
  get(fn, rom, name, { png = false, choice = null } = {}) {
    const result = fn === 'GETLOGO' ? this.core.getLogo(rom, name, png)
      : fn === 'GETUSER' ? this.core.getUser(rom, choice.id, choice.at, name)
        : this.core.getVga(rom, name);
    const document = JSON.parse(result.json);
    const p = document.picture;
    const line = p ? `Logo ${p.width} x ${p.height} at left ${p.left}, top ${p.top}: LOGO ... ${document.switches}` : '';
    return { bytes: result.exitCode === 0 ? result.bytes : null, document, line,
      ...outcome(result.exitCode, result.messages, document) };
  }

  // DELUSER on an image: { image | null, document, exitCode, messages, state, warnings, failure }.
  remove(rom, choice, names) {
    const result = this.core.deleteUser(rom, choice.id, choice.at, names);
    const document = JSON.parse(result.json);
    return { image: result.exitCode === 0 ? result.image : null, document,
      ...outcome(result.exitCode, result.messages, document) };
  }

  // EXTRACT of an image: the files the command line writes into its folder, or why not.
  extract(rom, name) {
    const result = this.core.extract(rom, name);
    const document = JSON.parse(result.json);
    return { files: result.exitCode === 0 ? result.files : null, document,
      ...outcome(result.exitCode, result.messages, document) };
  }
}
