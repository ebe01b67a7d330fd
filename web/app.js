// ZOZO in the browser: the page's whole script.
//
// The core is the C++ code compiled to WebAssembly (zozo.wasm) with its ES
// module loader zozo.js beside this file; web/README.md describes its API.
// loadCore() resolves to an object with the functions below; the page calls
// nothing else. Byte buffers go in and come out as copies. Field values are a
// switch's value text without its letters (lx "24", r "2A"); "" means the
// switch is not given; lp is a boolean. File names are those the page shows;
// the core puts them where the command line puts the names of its files.
// Messages are what the command line prints for the same run, without the
// banner and without the bell.
//
//   core.info(rom, romName) -> { exitCode, text, romSize, controlBlock, modules, usercode }
//   core.currentLogo(rom, romName) ->
//     { ok: true, width, height, left, top, customPalette, frame } | { ok: false, exitCode, messages }
//   core.convertLogo(bmp, { lx, ly, lp }, bmpName) -> the same shape
//   core.run(fn, rom, second, fields, { rom, second, output }) -> { exitCode, image | null, messages }
//   core.lh5Compress(data) -> { ok: true, payload } | { ok: false, exitCode, messages }
//
// Trailing arguments may be left out (names then read "ROM file" and so on).

export const SCREEN_WIDTH = 640;
export const SCREEN_HEIGHT = 480;
export const FUNCTIONS = ['DARK', 'LOGO', 'VGA', 'USER'];
export const FIELD_NAMES = ['lx', 'ly', 'lp', 'id', 'r', 'etyp', 'ltim', 'etim', 'la', 'ent'];

// API name -> [name bound by entry.cpp, its number of arguments]. run() is
// bound as runFunction(): emscripten's module object has a run() of its own.
export const CORE_EXPORTS = {
  info: ['info', 2],
  currentLogo: ['currentLogo', 2],
  convertLogo: ['convertLogo', 3],
  run: ['runFunction', 5],
  lh5Compress: ['lh5Compress', 1],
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

// The download name of a patched image: the input's stem, the function, the
// input's extension ("bios.rom", "LOGO" -> "bios-logo.rom").
export function outputName(inputName, fn) {
  const name = String(inputName || '').split(/[\\/]/).pop();
  const dot = name.lastIndexOf('.');
  const stem = dot > 0 ? name.slice(0, dot) : name;
  const extension = dot > 0 ? name.slice(dot) : '';
  return `${stem || 'image'}-${fn.toLowerCase()}${extension}`;
}

export function hex(value, digits) {
  return (Number(value) >>> 0).toString(16).toUpperCase().padStart(digits, '0');
}

// The cells of a module's map row: offset, type, the header fields as INFO
// prints them (Sz in decimal), the check.
export function moduleCells(m) {
  return [
    hex(m.offset, 8), m.type || '-', hex(m.link, 8), String(m.b), String(m.ver), hex(m.id, 4),
    String(m.sz).padStart(2, '0'),
    String(m.c), hex(m.dest, 8), hex(m.expanded, 8), hex(m.compress, 8), hex(m.footprint, 8), String(m.check),
  ];
}

// The cells of a usercode entry's row, as the command line's listing shows them.
export function usercodeCells(e) {
  return [
    String(e.id), hex(e.rev, 2), hex(e.size, 8), hex(e.ltim, 2), hex(e.loadaddr, 8), hex(e.etim, 2),
    hex(e.etyp, 2), hex(e.entry, 8),
  ];
}

function clamp(value, low, high) {
  return Math.min(Math.max(value, low), Math.max(low, high));
}

// Where a picture of `size` lands when moved by (dx, dy) screen pixels from
// `start`: the boot screen places a logo at a byte column, so the left edge
// snaps down to a multiple of 8; the picture stays on the screen.
export function movedPosition(start, dx, dy, size) {
  const left = clamp(Math.floor((start.left + Math.round(dx)) / 8) * 8, 0, SCREEN_WIDTH - size.width);
  const top = clamp(start.top + Math.round(dy), 0, SCREEN_HEIGHT - size.height);
  return { left, top };
}

// The move of an arrow key: 8 pixels left or right, 1 row up or down; with
// Shift 8 times as far. null for other keys.
export function arrowStep(key, shift) {
  const factor = shift ? 8 : 1;
  switch (key) {
    case 'ArrowLeft': return { dx: -8 * factor, dy: 0 };
    case 'ArrowRight': return { dx: 8 * factor, dy: 0 };
    case 'ArrowUp': return { dx: 0, dy: -factor };
    case 'ArrowDown': return { dx: 0, dy: factor };
    default: return null;
  }
}

// An RGBA frame made fully opaque: the boot screen has no transparency.
export function opaqueFrame(frame) {
  const expected = SCREEN_WIDTH * SCREEN_HEIGHT * 4;
  if (!frame || frame.length !== expected) {
    throw new PageError(`The core returned a screen of ${frame ? frame.length : 0} bytes instead of ${expected}.`);
  }
  const pixels = new Uint8ClampedArray(frame);
  for (let i = 3; i < pixels.length; i += 4) pixels[i] = 255;
  return pixels;
}

// A problem the page reports itself (not a message of the core).
export class PageError extends Error {}

const requiredInput = { LOGO: 'bmp', VGA: 'vga', USER: 'usercode' };
const inputWords = {
  rom: 'a ROM image',
  bmp: 'a logo picture (BMP)',
  vga: 'a VGA BIOS image',
  usercode: 'a usercode module',
};

function start() {
  const q = (selector) => document.querySelector(selector);
  const ui = {
    coreState: q('[data-role="core-state"]'),
    inputs: {
      rom: q('[data-role="rom"]'),
      bmp: q('[data-role="bmp"]'),
      vga: q('[data-role="vga"]'),
      usercode: q('[data-role="usercode"]'),
    },
    romState: q('[data-role="rom-state"]'),
    vgaState: q('[data-role="vga-state"]'),
    usercodeFileState: q('[data-role="usercode-file-state"]'),
    screen: q('[data-role="screen"]'),
    screenState: q('[data-role="screen-state"]'),
    status: q('[data-role="status"]'),
    messages: q('[data-role="messages"]'),
    download: q('[data-role="download"]'),
    mapState: q('[data-role="map-state"]'),
    mapBody: q('[data-role="map"] tbody'),
    usercodeState: q('[data-role="usercode-state"]'),
    usercodeBody: q('[data-role="usercode-map"] tbody'),
    infoText: q('[data-role="info-text"]'),
    fields: Object.fromEntries(FIELD_NAMES.map((name) => [name, q(`[data-field="${name}"]`)])),
  };
  const context = ui.screen.getContext('2d');

  const state = {
    core: null,
    coreError: null,
    files: { rom: null, bmp: null, vga: null, usercode: null }, // { name, bytes }
    shown: null, // what the screen shows: { source: "current" | "converted", left, top, width, height }
    drag: null,
    downloadUrl: null,
    redrawQueued: false,
    convertMessages: false, // the messages area holds a conversion's messages
  };

  function coreCall(name, ...args) {
    if (!state.core) {
      throw new PageError(state.coreError
        ? `The ZOZO core could not be loaded: ${state.coreError}`
        : 'The ZOZO core is still loading; try again in a moment.');
    }
    const fn = state.core[name];
    if (typeof fn !== 'function') throw new PageError(`This build of the page has no ${name}() in its core.`);
    try {
      return fn.call(state.core, ...args);
    } catch (error) {
      throw new PageError(`The ZOZO core failed in ${name}(): ${error && error.message ? error.message : error}`);
    }
  }

  function errorText(error) {
    return error instanceof PageError ? error.message : `Unexpected error: ${error && error.message ? error.message : error}`;
  }

  function readFields() {
    const fields = {};
    for (const [name, element] of Object.entries(ui.fields)) {
      fields[name] = element.type === 'checkbox' ? element.checked : element.value.trim();
    }
    return fields;
  }

  function setMessages(text, fromConversion = false) {
    ui.messages.textContent = String(text || '').replace(/\x07/g, '').replace(/^\n+/, '');
    state.convertMessages = fromConversion;
  }

  // --- The screen -------------------------------------------------------

  function paintBlank() {
    context.fillStyle = '#000';
    context.fillRect(0, 0, SCREEN_WIDTH, SCREEN_HEIGHT);
  }

  function paintFrame(frame) {
    context.putImageData(new ImageData(opaqueFrame(frame), SCREEN_WIDTH, SCREEN_HEIGHT), 0, 0);
  }

  function setShown(shown, description) {
    state.shown = shown;
    const data = ui.screen.dataset;
    data.source = shown ? shown.source : 'none';
    for (const key of ['left', 'top', 'width', 'height']) {
      if (shown) data[key] = String(shown[key]);
      else delete data[key];
    }
    ui.screenState.textContent = description;
    ui.screen.classList.toggle('movable', Boolean(shown && shown.source === 'converted'));
  }

  function placement(result) {
    return `${result.width} \u00d7 ${result.height} pixels at column ${result.left}, row ${result.top}` +
      (result.customPalette ? ', custom palette' : '');
  }

  function showCurrentLogo(prefix = '') {
    const rom = state.files.rom;
    if (!rom) {
      paintBlank();
      setShown(null, prefix + 'No logo to show.');
      return;
    }
    let result;
    try {
      result = coreCall('currentLogo', rom.bytes, rom.name);
      if (result.ok) {
        paintFrame(result.frame);
        setShown({ source: 'current', left: result.left, top: result.top, width: result.width, height: result.height },
          `${prefix}Logo in ${rom.name}: ${placement(result)}.`);
        return;
      }
    } catch (error) {
      paintBlank();
      setShown(null, `${prefix}The logo of ${rom.name} cannot be shown. ${errorText(error)}`);
      return;
    }
    paintBlank();
    setShown(null, `${prefix}The logo of ${rom.name} cannot be shown: ${String(result.messages).replace(/\x07/g, '').trim()}`);
  }

  function showConvertedLogo() {
    const bmp = state.files.bmp;
    let result;
    try {
      const { lx, ly, lp } = readFields();
      result = coreCall('convertLogo', bmp.bytes, { lx, ly, lp }, bmp.name);
    } catch (error) {
      setMessages(errorText(error), true);
      showCurrentLogo(`${bmp.name} cannot be shown. `);
      return;
    }
    if (!result.ok) {
      setMessages(result.messages, true);
      showCurrentLogo(`${bmp.name} cannot be converted (see the messages). `);
      return;
    }
    try {
      paintFrame(result.frame);
    } catch (error) {
      setMessages(errorText(error), true);
      paintBlank();
      setShown(null, `${bmp.name} cannot be shown.`);
      return;
    }
    if (state.convertMessages) setMessages('');
    setShown({ source: 'converted', left: result.left, top: result.top, width: result.width, height: result.height },
      `${bmp.name}: ${placement(result)}.`);
  }

  function redraw() {
    if (state.files.bmp) showConvertedLogo();
    else showCurrentLogo();
  }

  // Coalesces the conversions of a drag or of typing into one per frame.
  function queueRedraw() {
    if (state.redrawQueued) return;
    state.redrawQueued = true;
    requestAnimationFrame(() => {
      state.redrawQueued = false;
      redraw();
    });
  }

  function moveTo(position) {
    ui.fields.lx.value = String(position.left);
    ui.fields.ly.value = String(position.top);
    queueRedraw();
  }

  function screenPoint(event) {
    const rect = ui.screen.getBoundingClientRect();
    return {
      x: ((event.clientX - rect.left) * SCREEN_WIDTH) / rect.width,
      y: ((event.clientY - rect.top) * SCREEN_HEIGHT) / rect.height,
    };
  }

  // The picture is drawn from the byte column of its left edge.
  function overPicture(point) {
    const s = state.shown;
    const left = s ? s.left - (s.left % 8) : 0;
    return Boolean(s && s.source === 'converted' && point.x >= left && point.x < left + s.width &&
      point.y >= s.top && point.y < s.top + s.height);
  }

  ui.screen.addEventListener('pointerdown', (event) => {
    if (event.button !== 0) return;
    const point = screenPoint(event);
    if (!overPicture(point)) return;
    const s = state.shown;
    const { left, top } = placedPosition();
    state.drag = { id: event.pointerId, x: point.x, y: point.y, left, top, width: s.width, height: s.height };
    ui.screen.setPointerCapture(event.pointerId);
    ui.screen.classList.add('dragging');
    ui.screen.focus({ preventScroll: true });
    event.preventDefault();
  });
  ui.screen.addEventListener('pointermove', (event) => {
    const drag = state.drag;
    if (!drag || drag.id !== event.pointerId) {
      ui.screen.classList.toggle('over-picture', overPicture(screenPoint(event)));
      return;
    }
    const point = screenPoint(event);
    moveTo(movedPosition(drag, point.x - drag.x, point.y - drag.y, drag));
  });
  const endDrag = (event) => {
    if (!state.drag || state.drag.id !== event.pointerId) return;
    state.drag = null;
    ui.screen.classList.remove('dragging');
  };
  ui.screen.addEventListener('pointerup', endDrag);
  ui.screen.addEventListener('pointercancel', endDrag);

  // The position to move from: the fields' when on the screen (they are ahead
  // of the picture while a redraw is queued), else where the picture is shown.
  function placedPosition() {
    const s = state.shown;
    const lx = Number.parseInt(ui.fields.lx.value, 10);
    const ly = Number.parseInt(ui.fields.ly.value, 10);
    return {
      left: lx >= 0 && lx < SCREEN_WIDTH ? lx : s.left,
      top: ly >= 0 && ly < SCREEN_HEIGHT ? ly : s.top,
    };
  }

  ui.screen.addEventListener('keydown', (event) => {
    const step = arrowStep(event.key, event.shiftKey);
    const s = state.shown;
    if (!step || !s || s.source !== 'converted' || event.altKey || event.ctrlKey || event.metaKey) return;
    event.preventDefault();
    moveTo(movedPosition(placedPosition(), step.dx, step.dy, s));
  });

  // --- The map -----------------------------------------------------------

  function fillRows(body, rows, cellsOf) {
    body.replaceChildren(...rows.map((row) => {
      const tr = document.createElement('tr');
      for (const text of cellsOf(row)) {
        const td = document.createElement('td');
        td.textContent = text;
        tr.append(td);
      }
      return tr;
    }));
  }

  function showMap() {
    const rom = state.files.rom;
    ui.mapBody.replaceChildren();
    ui.usercodeBody.replaceChildren();
    ui.infoText.textContent = '';
    ui.usercodeState.textContent = '';
    if (!rom) {
      ui.mapState.textContent = 'Choose a ROM image to see its modules.';
      return;
    }
    let info;
    try {
      info = coreCall('info', rom.bytes, rom.name);
    } catch (error) {
      ui.mapState.textContent = `The map of ${rom.name} cannot be made. ${errorText(error)}`;
      return;
    }
    ui.infoText.textContent = String(info.text || '').replace(/\x07/g, '');
    const modules = info.modules || [];
    fillRows(ui.mapBody, modules, moduleCells);
    for (const [i, m] of modules.entries()) {
      ui.mapBody.rows[i].lastChild.classList.add(m.check === 'ok' ? 'check-ok' : 'check-bad');
    }
    const block = info.controlBlock;
    ui.mapState.textContent = block
      ? `${rom.name}, ${info.romSize} bytes: system control block at offset ${hex(block.offset, 8)}, ` +
        `first module at ${hex(block.firstModule, 8)}; ${modules.length} module${modules.length === 1 ? '' : 's'}.`
      : `${rom.name}, ${info.romSize} bytes: no system control block found.`;
    if (info.exitCode !== 0) setMessages(info.text);

    const usercode = info.usercode;
    if (!usercode) {
      ui.usercodeState.textContent = 'No usercode area.';
    } else {
      // An area whose walk failed lists the entries read before the failure.
      fillRows(ui.usercodeBody, usercode.entries || [], usercodeCells);
      ui.usercodeState.textContent = usercode.error
        ? `Usercode area: ${String(usercode.error).replace(/\x07/g, '').trim()}`
        : `Available usercode space: ${usercode.available} bytes`;
    }
  }

  // --- Files -----------------------------------------------------------------

  async function takeFile(kind) {
    const file = ui.inputs[kind].files[0];
    if (!file) {
      state.files[kind] = null;
    } else {
      state.files[kind] = { name: file.name, bytes: new Uint8Array(await file.arrayBuffer()) };
    }
    if (kind === 'rom') {
      const rom = state.files.rom;
      ui.romState.textContent = rom ? `${rom.name}, ${rom.bytes.length} bytes.` : 'No ROM image chosen.';
      showMap();
      redraw();
    } else if (kind === 'bmp') {
      redraw();
    } else {
      const chosen = state.files[kind];
      const element = kind === 'vga' ? ui.vgaState : ui.usercodeFileState;
      element.textContent = chosen
        ? `${chosen.name}, ${chosen.bytes.length} bytes.`
        : `No ${inputWords[kind].replace(/^an? /, '')} chosen.`;
    }
  }

  for (const kind of Object.keys(ui.inputs)) {
    ui.inputs[kind].addEventListener('change', () => {
      takeFile(kind).catch((error) => setMessages(`The file cannot be read: ${error.message}`));
    });
  }

  // Dropping a file on a zone chooses it in the zone's file input.
  function dropZone(zone, input) {
    zone.addEventListener('dragover', (event) => {
      if (![...event.dataTransfer.types].includes('Files')) return;
      event.preventDefault();
      event.dataTransfer.dropEffect = 'copy';
      zone.classList.add('drag-over');
    });
    zone.addEventListener('dragleave', () => zone.classList.remove('drag-over'));
    zone.addEventListener('drop', (event) => {
      zone.classList.remove('drag-over');
      const files = event.dataTransfer.files;
      if (!files.length) return;
      event.preventDefault();
      const transfer = new DataTransfer();
      transfer.items.add(files[0]);
      input.files = transfer.files;
      input.dispatchEvent(new Event('change'));
    });
  }
  dropZone(q('[data-role="rom-drop"]'), ui.inputs.rom);
  dropZone(q('[data-role="bmp-drop"]'), ui.inputs.bmp);

  for (const name of ['lx', 'ly', 'lp']) {
    ui.fields[name].addEventListener(name === 'lp' ? 'change' : 'input', () => {
      if (state.files.bmp) queueRedraw();
    });
  }
  q('[data-action="centre"]').addEventListener('click', () => {
    ui.fields.lx.value = '';
    ui.fields.ly.value = '';
    if (state.files.bmp) queueRedraw();
  });

  // --- Functions -----------------------------------------------------------

  function offerDownload(image, name) {
    if (state.downloadUrl) URL.revokeObjectURL(state.downloadUrl);
    state.downloadUrl = URL.createObjectURL(new Blob([image], { type: 'application/octet-stream' }));
    ui.download.href = state.downloadUrl;
    ui.download.download = name;
    ui.download.textContent = `Download ${name} again`;
    ui.download.hidden = false;
    ui.download.click();
  }

  function runFunction(fn) {
    const rom = state.files.rom;
    const needed = requiredInput[fn];
    const missing = !rom ? 'rom' : needed && !state.files[needed] ? needed : null;
    if (missing) {
      ui.status.textContent = `${fn}: choose ${inputWords[missing]} first.`;
      setMessages('');
      ui.inputs[missing].focus();
      return;
    }
    const second = needed ? state.files[needed] : null;
    const name = outputName(rom.name, fn);
    let result;
    try {
      result = coreCall('run', fn, rom.bytes, second ? second.bytes : null, readFields(),
        { rom: rom.name, second: second ? second.name : '', output: name });
    } catch (error) {
      ui.status.textContent = `${fn} did not run.`;
      setMessages(errorText(error));
      return;
    }
    setMessages(result.messages);
    if (result.exitCode === 0 && result.image) {
      offerDownload(result.image, name);
      ui.status.textContent = `${fn} done: ${name}, ${result.image.length} bytes.`;
    } else {
      ui.status.textContent = `${fn} failed (exit code ${result.exitCode}); nothing to download.`;
    }
  }

  for (const fn of FUNCTIONS) {
    q(`[data-action="${fn}"]`).addEventListener('click', () => runFunction(fn));
  }

  // --- Start -----------------------------------------------------------------

  paintBlank();
  setShown(null, 'No logo to show.');
  loadCore().then(
    (core) => {
      state.core = core;
      document.body.dataset.core = 'ready';
      ui.coreState.textContent = '';
      if (state.files.rom) showMap();
      redraw();
    },
    (error) => {
      state.coreError = error && error.message ? error.message : String(error);
      document.body.dataset.core = 'error';
      ui.coreState.textContent = `The ZOZO core could not be loaded: ${state.coreError}`;
    },
  );
}

if (typeof document !== 'undefined') start();
