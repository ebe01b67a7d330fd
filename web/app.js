// ZOZO in the browser: the page. It shows what the worker (worker.js) tells
// it and sends it what the user does; the worker holds the session and runs
// the core, so nothing here waits on the core. The exported helpers are pure
// and tested in node.

import {
  FIELD_NAMES, FUNCTIONS, GETTERS, inputsOf, PANEL_OF, SCREEN_HEIGHT, SCREEN_WIDTH, SECOND_INPUT, sortDropped,
} from './session.js';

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

// The cells of a usercode entry's row, as INFO lists them: the fields, then the check.
export function usercodeCells(e) {
  return [
    String(e.id), hex(e.rev, 2), hex(e.size, 8), hex(e.ltim, 2), hex(e.loadaddr, 8), hex(e.etim, 2),
    hex(e.etyp, 2), hex(e.entry, 8), String(e.check),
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

// A problem the page reports itself (not a message of the core).
export class PageError extends Error {}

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

const inputWords = {
  rom: 'a ROM image',
  bmp: 'a logo picture',
  vga: 'a VGA BIOS image',
  usercode: 'a usercode module',
};
const noFileWords = {
  rom: 'No ROM image chosen.',
  bmp: 'No picture chosen.',
  vga: 'No VGA BIOS image chosen.',
  usercode: 'No usercode module chosen.',
};

function start() {
  const q = (selector, root = document) => root.querySelector(selector);
  const panels = Object.fromEntries(['logo', 'vga', 'user', 'map'].map((name) => [name, q(`[data-panel="${name}"]`)]));
  const ui = {
    coreState: q('[data-role="core-state"]'),
    inputs: {
      rom: q('[data-role="rom"]'),
      bmp: q('[data-role="bmp"]'),
      vga: q('[data-role="vga"]'),
      usercode: q('[data-role="usercode"]'),
    },
    fileStates: {
      rom: q('[data-role="rom-state"]'),
      bmp: q('[data-role="bmp-state"]'),
      vga: q('[data-role="vga-state"]'),
      usercode: q('[data-role="usercode-file-state"]'),
    },
    screen: q('[data-role="screen"]'),
    screenState: q('[data-role="screen-state"]'),
    positionWarning: q('[data-role="position-warning"]'),
    problems: { lx: q('[data-role="lx-problem"]'), ly: q('[data-role="ly-problem"]') },
    fit: q('[data-role="fit"]'),
    results: Object.fromEntries(Object.entries(panels).map(([name, panel]) => [name, q('[data-role="result"]', panel)])),
    status: q('[data-role="status"]'),
    statusText: q('[data-role="status-text"]'),
    download: q('[data-role="download"]'),
    undo: q('[data-action="undo"]'),
    redo: q('[data-action="redo"]'),
    history: q('[data-role="history"]'),
    workingState: q('[data-role="working-state"]'),
    messages: q('[data-role="messages"]'),
    mapFold: q('[data-role="map-fold"]'),
    mapState: q('[data-role="map-state"]'),
    mapBody: q('[data-role="map"] tbody'),
    usercodeState: q('[data-role="usercode-state"]'),
    usercodeBody: q('[data-role="usercode-map"] tbody'),
    infoText: q('[data-role="info-text"]'),
    fields: Object.fromEntries(FIELD_NAMES.map((name) => [name, q(`[data-field="${name}"]`)])),
  };
  const actionButtons = [...FUNCTIONS, ...GETTERS, 'EXTRACT'].map((fn) => q(`[data-action="${fn}"]`));
  // The Download and Remove of each usercode module, made with the map.
  const moduleButtons = () => [...ui.usercodeBody.querySelectorAll('button[data-action]')];
  const context = ui.screen.getContext('2d');

  const state = {
    core: 'loading',
    chosen: { rom: null, bmp: null, vga: null, usercode: null }, // { name, size } of each chosen file
    session: null, // the worker's last 'session'
    shown: null, // what the screen shows: { source, left, top, width, height }
    drag: null,
    downloadUrl: null,
    fileUrls: [],
    resultInputs: {}, // panel -> the inputs its answer speaks of
    statusInputs: null, // the inputs an error in the status bar speaks of
    convertMessages: false, // the messages area holds a failed conversion's text
    busy: false,
    romRejected: false,
    fieldProblems: { lx: '', ly: '' }, // the worker's last word on the Column and Row, in the command line's words
    usercode: [], // the usercode modules of the map, as the core lists them
  };

  // --- The worker -----------------------------------------------------------------

  const worker = new Worker(new URL('./worker.js', import.meta.url), { type: 'module' });
  let nextId = 1;
  const waiting = new Map(); // request id -> resolve
  function send(type, fields = {}, transfer = []) {
    const id = nextId++;
    worker.postMessage({ type, id, ...fields }, transfer);
    return new Promise((resolve) => waiting.set(id, resolve));
  }

  function coreFailed(text) {
    state.core = 'error';
    document.body.dataset.core = 'error';
    ui.coreState.textContent = text;
    for (const control of document.querySelectorAll('main button, main input, .status-bar button')) control.disabled = true;
    ui.download.hidden = true;
    setStatus('error', text);
  }

  worker.addEventListener('error', (event) => {
    event.preventDefault();
    coreFailed(`The ZOZO core could not be loaded: its worker did not start (${event.message || 'worker.js failed'}).`);
  });

  worker.addEventListener('message', (event) => {
    const message = event.data;
    switch (message.type) {
      case 'core': onCore(message); break;
      case 'restored': onRestored(message); break;
      case 'session': onSession(message); break;
      case 'map': onMap(message); break;
      case 'screen': onScreen(message); break;
      case 'fit': onFit(message); break;
      case 'field-problems': state.fieldProblems = message.problems; checkPosition(); break;
      case 'result': onResult(message); break;
      case 'rom-rejected': onRomRejected(message); break;
      case 'note': setStatus('warning', message.text); break;
      case 'failure': setStatus('error', message.text); setMessages(message.text); break;
      case 'done': {
        const resolve = waiting.get(message.id);
        waiting.delete(message.id);
        if (resolve) resolve(message);
        break;
      }
      default: break;
    }
  });

  function onCore(message) {
    if (message.state !== 'ready') {
      coreFailed(message.message);
      return;
    }
    state.core = 'ready';
    document.body.dataset.core = 'ready';
    ui.coreState.textContent = '';
    for (const button of [...actionButtons, q('[data-action="sample"]'), q('[data-action="start-over"]')]) {
      button.disabled = false;
    }
  }

  // --- Messages and their inputs ------------------------------------------------------

  function setMessages(text, fromConversion = false) {
    ui.messages.textContent = String(text || '').replace(/\x07/g, '').replace(/^\n+/, '');
    state.convertMessages = fromConversion;
  }

  function setFileState(kind, text, problem = false) {
    const element = ui.fileStates[kind];
    element.textContent = text;
    if (problem) element.dataset.state = 'error';
    else delete element.dataset.state;
    ui.inputs[kind].setAttribute('aria-invalid', problem ? 'true' : 'false');
  }

  const chosenText = (kind) => {
    const file = state.chosen[kind];
    if (!file) return noFileWords[kind];
    return `${file.name}, ${file.size} bytes.`;
  };

  // The status bar: what the last step did, or what the working image is.
  function setStatus(stateName, text, inputs = null) {
    ui.status.dataset.state = stateName;
    ui.statusText.textContent = text;
    state.statusInputs = stateName === 'error' ? inputs : null;
    updateDownload();
  }

  function neutralStatus() {
    const s = state.session;
    if (!s || !s.rom) {
      setStatus('idle', 'Choose a ROM image, or use the sample ROM.');
    } else {
      setStatus('ok', workingWords(s));
    }
  }

  function workingWords(s) {
    if (s.index === 0) return `The working image is ${s.rom.name} as loaded.`;
    const steps = s.index === 1 ? '1 step' : `${s.index} steps`;
    const undone = s.steps.length - s.index;
    return `The working image is ${s.rom.name} after ${steps}${undone ? ` (${undone} undone)` : ''}.`;
  }

  function showResult(panel, message) {
    const box = ui.results[panel];
    box.replaceChildren();
    box.dataset.state = message.state;
    const p = document.createElement('p');
    p.textContent = message.text;
    box.append(p);
    const extra = String(message.messages || '').replace(/^\n+/, '');
    if (extra && extra !== 'Done!\n') {
      const pre = document.createElement('pre');
      pre.textContent = extra;
      box.append(pre);
    }
    box.hidden = false;
    state.resultInputs[panel] = message.inputs || inputsOf(message.fn);
    return box;
  }

  function clearResult(panel) {
    const box = ui.results[panel];
    box.replaceChildren();
    box.hidden = true;
    delete box.dataset.state;
    delete state.resultInputs[panel];
  }

  // An input changed: every answer that speaks of it is gone.
  function inputChanged(key) {
    for (const [panel, inputs] of Object.entries(state.resultInputs)) {
      if (inputs.includes(key)) clearResult(panel);
    }
    if (state.statusInputs && state.statusInputs.includes(key)) neutralStatus();
  }

  // --- Session, history, download --------------------------------------------------------

  function updateDownload() {
    const s = state.session;
    ui.download.hidden = !(s && s.rom && state.downloadUrl) || ui.status.dataset.state === 'error';
  }

  function onSession(s) {
    state.session = s;
    if (s.imageChanged) {
      if (state.downloadUrl) URL.revokeObjectURL(state.downloadUrl);
      state.downloadUrl = s.image ? URL.createObjectURL(new Blob([s.image], { type: 'application/octet-stream' })) : null;
      if (state.downloadUrl) {
        ui.download.href = state.downloadUrl;
        ui.download.download = s.downloadName;
        ui.download.querySelector('.download-name').textContent = ` ${s.downloadName}`;
      } else {
        ui.download.removeAttribute('href');
        ui.download.removeAttribute('download');
      }
      inputChanged('working');
    }
    ui.undo.disabled = !s.canUndo;
    ui.redo.disabled = !s.canRedo;
    ui.history.replaceChildren(...s.steps.map((label, i) => {
      const li = document.createElement('li');
      li.textContent = label;
      const n = i + 1;
      if (n === s.index) li.setAttribute('aria-current', 'step');
      if (n > s.index) {
        li.dataset.state = 'undone';
        const tag = document.createElement('span');
        tag.className = 'tag';
        tag.textContent = ' (undone)';
        li.append(tag);
      }
      return li;
    }));
    ui.workingState.textContent = s.rom
      ? `${workingWords(s)} ${s.steps.length ? 'Steps:' : 'No steps yet.'}`
      : 'No working image: choose a ROM image.';
    if (ui.status.dataset.state === 'idle' || (s.imageChanged && !s.rom)) neutralStatus();
    updateDownload();
  }

  // --- The map ---------------------------------------------------------------------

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

  function onMap({ info, name, steps }) {
    ui.mapBody.replaceChildren();
    ui.usercodeBody.replaceChildren();
    ui.infoText.textContent = '';
    ui.usercodeState.textContent = '';
    if (!info) {
      ui.mapState.textContent = 'Choose a ROM image to see its modules.';
      return;
    }
    ui.infoText.textContent = info.text;
    const modules = info.modules || [];
    fillRows(ui.mapBody, modules, moduleCells);
    for (const [i, m] of modules.entries()) {
      ui.mapBody.rows[i].lastChild.classList.add(m.check === 'ok' ? 'check-ok' : 'check-bad');
    }
    const block = info.controlBlock;
    const what = steps ? `${name} after ${steps === 1 ? '1 step' : `${steps} steps`}` : name;
    ui.mapState.textContent = block
      ? `${what}, ${info.romSize} bytes: system control block at offset ${hex(block.offset, 8)}, ` +
        `first module at ${hex(block.firstModule, 8)}; ${modules.length} module${modules.length === 1 ? '' : 's'}.`
      : `${what}, ${info.romSize} bytes: no system control block found.`;
    if (info.exitCode !== 0) setMessages(info.text);

    const usercode = info.usercode;
    state.usercode = usercode ? usercode.entries || [] : [];
    if (!usercode) {
      ui.usercodeState.textContent = 'No usercode area.';
    } else {
      // An area whose walk failed lists the entries read before the failure.
      const entries = usercode.entries || [];
      fillRows(ui.usercodeBody, entries, usercodeCells);
      for (const [i, e] of entries.entries()) {
        ui.usercodeBody.rows[i].lastChild.classList.add(e.check === 'ok' ? 'check-ok' : 'check-bad');
      }
      // Each module's Download (GETUSER) and Remove (DELUSER), where the area
      // can be used; a module is chosen by its ID and place, as -id and -at do.
      if (!usercode.error) {
        for (const [i, entry] of state.usercode.entries()) {
          const td = document.createElement('td');
          for (const [fn, words] of [['GETUSER', 'Download'], ['DELUSER', 'Remove']]) {
            const button = document.createElement('button');
            button.type = 'button';
            button.className = 'secondary';
            button.dataset.action = fn;
            button.dataset.id = String(entry.id);
            button.dataset.at = String(entry.at);
            button.dataset.index = String(i);
            button.textContent = words;
            button.setAttribute('aria-label', `${words} ${String(entry.id).trim()}` +
              (entry.count > 1 ? ` (${entry.at} of ${entry.count})` : ''));
            button.disabled = state.busy || state.core !== 'ready';
            td.append(button);
          }
          ui.usercodeBody.rows[i].append(td);
        }
      }
      ui.usercodeState.textContent = usercode.error
        ? `Usercode area: ${String(usercode.error).replace(/\x07/g, '').trim()}`
        : `Available usercode space: ${usercode.available} bytes`;
    }
  }

  // --- The screen ----------------------------------------------------------------------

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

  function placement(p) {
    return `${p.width} \u00d7 ${p.height} pixels at column ${p.left}, row ${p.top}` + (p.customPalette ? ', custom palette' : '');
  }

  function onScreen(m) {
    let prefix = '';
    const problem = m.pictureProblem;
    if (problem) {
      const { message, detail } = problem.failure || { message: 'it cannot be converted', detail: '' };
      setFileState('bmp', `${problem.name}: ${message}${detail ? `\n${detail}` : ''}`, true);
      setMessages(problem.messages, true);
      prefix = `${problem.name} cannot be converted (see the picture input). `;
      ui.positionWarning.textContent = '';
    } else if (state.chosen.bmp) {
      setFileState('bmp', chosenText('bmp'));
      if (state.convertMessages) setMessages('');
    }
    try {
      if (m.source === 'converted') {
        paintFrame(m.frame);
        // What LOGO makes of the file, and what it would warn of its colours.
        const made = [m.description, m.colourWarning ? `Warning: ${m.colourWarning}` : ''].filter(Boolean).join('\n');
        setShown(m, `${m.name}: ${placement(m)}.${made ? `\n${made}` : ''}`);
        ui.positionWarning.textContent = m.warning ? `Warning: ${m.warning}` : '';
      } else if (m.source === 'current') {
        paintFrame(m.frame);
        setShown(m, `${prefix}Logo in ${m.name}: ${placement(m)}.`);
      } else {
        paintBlank();
        setShown(null, m.logoProblem
          ? `${prefix}The logo of ${m.name} cannot be shown: ${String(m.logoProblem).trim()}`
          : `${prefix}No logo to show.`);
      }
    } catch (error) {
      paintBlank();
      setShown(null, `The screen cannot be shown: ${error.message}`);
    }
    if (m.source !== 'converted' && !problem) ui.positionWarning.textContent = '';
  }

  function onFit(m) {
    const known = m.state === 'known';
    ui.fit.textContent = m.state === 'hidden' ? 'choose a picture.' : m.text;
    if (known) ui.fit.dataset.fits = m.fits ? 'yes' : 'no';
    else delete ui.fit.dataset.fits;
    ui.fit.dataset.state = m.state;
  }

  // --- Answers -----------------------------------------------------------------------

  function offerFile(box, file) {
    const url = URL.createObjectURL(new Blob([file.bytes], { type: 'application/octet-stream' }));
    state.fileUrls.push(url);
    const link = document.createElement('a');
    link.href = url;
    link.download = file.name;
    link.dataset.role = 'file-download';
    link.textContent = `Download ${file.name} again`;
    const p = document.createElement('p');
    p.append(link);
    box.append(p);
    link.click();
  }

  function onResult(m) {
    if (m.missing) {
      sayMissing(m.fn, m.missing);
      return;
    }
    if (m.focus) ui.fields[m.focus].focus();
    if (m.panel) {
      const box = showResult(m.panel, m);
      if (m.file) offerFile(box, m.file);
    }
    if (m.messages !== undefined && m.messages !== '') setMessages(m.messages);
    else if (m.panel) setMessages('');
    setStatus(m.state, m.text, m.state === 'error' ? m.inputs : null);
  }

  function sayMissing(fn, kind) {
    const text = `${fn} needs ${inputWords[kind]}: choose one here${kind === 'rom' ? ', or use the sample ROM' : ''}.`;
    setFileState(kind, text, true);
    const panel = PANEL_OF[fn];
    if (panel) showResult(panel, { fn, state: 'error', text: `${fn}: choose ${inputWords[kind]} first.`, inputs: [kind] });
    setStatus('error', `${fn}: choose ${inputWords[kind]} first.`, [kind]);
    ui.inputs[kind].focus();
  }

  function onRomRejected(m) {
    state.romRejected = true;
    const text = `${m.name}: ${m.problem}: not a BIOS image this tool can change`;
    setFileState('rom', text, true);
    const still = state.session && state.session.rom ? ` The working image is still ${state.session.rom.name}.` : '';
    setStatus('error', `${text}.${still}`, ['rom']);
  }

  // --- Files ---------------------------------------------------------------------------

  async function takeFile(kind) {
    const file = ui.inputs[kind].files[0] || null;
    inputChanged(kind);
    state.chosen[kind] = file ? { name: file.name, size: file.size } : null;
    const bytes = file ? new Uint8Array(await file.arrayBuffer()) : null;
    if (kind === 'rom') {
      if (!file) return;
      // The ROM input says what the file is once the worker has looked at it
      // (and the map shows it): its size, or why it is not a ROM image.
      state.romRejected = false;
      await send('rom', { name: file.name, bytes }, [bytes.buffer]);
      if (!state.romRejected) setFileState('rom', chosenText('rom'));
      return;
    }
    setFileState(kind, chosenText(kind));
    await send('file', { kind, name: file ? file.name : null, bytes }, bytes ? [bytes.buffer] : []);
  }

  for (const kind of Object.keys(ui.inputs)) {
    ui.inputs[kind].addEventListener('change', () => {
      takeFile(kind).catch((error) => setFileState(kind, `The file cannot be read: ${error.message}`, true));
    });
  }

  function setInputFile(kind, file) {
    const transfer = new DataTransfer();
    transfer.items.add(file);
    ui.inputs[kind].files = transfer.files;
  }

  function chooseFile(kind, file) {
    setInputFile(kind, file);
    ui.inputs[kind].dispatchEvent(new Event('change'));
  }

  function onRestored(m) {
    if (m.rom) {
      setInputFile('rom', new File([m.rom.bytes], m.rom.name));
      state.chosen.rom = { name: m.rom.name, size: m.rom.bytes.length };
      setFileState('rom', chosenText('rom'));
    }
    for (const [kind, f] of Object.entries(m.files)) {
      if (!f) continue;
      setInputFile(kind, new File([f.bytes], f.name));
      state.chosen[kind] = { name: f.name, size: f.bytes.length };
      setFileState(kind, chosenText(kind));
    }
    for (const [name, element] of Object.entries(ui.fields)) {
      const value = m.fields[name];
      if (element.type === 'checkbox') element.checked = Boolean(value);
      else element.value = value == null ? '' : String(value);
    }
    checkPosition();
  }

  // Files dropped anywhere: a picture goes to the logo, anything else to the
  // ROM; dropped on a zone, a single file goes to that zone's input.
  async function onDrop(event) {
    const files = [...event.dataTransfer.files];
    if (!files.length) return;
    const zone = event.target.closest && event.target.closest('[data-role="rom-drop"], [data-role="bmp-drop"]');
    if (zone && files.length === 1) {
      chooseFile(zone.dataset.role === 'rom-drop' ? 'rom' : 'bmp', files[0]);
      return;
    }
    const described = await Promise.all(files.map(async (file) => ({
      file, name: file.name, type: file.type, head: new Uint8Array(await file.slice(0, 12).arrayBuffer()),
    })));
    const sorted = sortDropped(described);
    if (sorted.rom) chooseFile('rom', sorted.rom.file);
    if (sorted.bmp) chooseFile('bmp', sorted.bmp.file);
    if (sorted.ignored.length) {
      setStatus('warning', `Not used: ${sorted.ignored.map((f) => f.name).join(', ')} (one ROM image and one picture at a time).`);
    }
  }

  let dragDepth = 0;
  document.addEventListener('dragenter', (event) => {
    if (![...event.dataTransfer.types].includes('Files')) return;
    dragDepth += 1;
    document.body.classList.add('drag-over');
  });
  document.addEventListener('dragleave', () => {
    dragDepth = Math.max(0, dragDepth - 1);
    if (!dragDepth) document.body.classList.remove('drag-over');
  });
  document.addEventListener('dragover', (event) => {
    if (![...event.dataTransfer.types].includes('Files') || state.core !== 'ready') return;
    event.preventDefault();
    event.dataTransfer.dropEffect = 'copy';
  });
  document.addEventListener('drop', (event) => {
    dragDepth = 0;
    document.body.classList.remove('drag-over');
    if (!event.dataTransfer || !event.dataTransfer.files.length || state.core !== 'ready') return;
    event.preventDefault();
    onDrop(event).catch((error) => setStatus('error', `The dropped files cannot be read: ${error.message}`));
  });

  q('[data-action="sample"]').addEventListener('click', async () => {
    try {
      const response = await fetch(new URL('./sample.rom', import.meta.url));
      if (!response.ok) throw new Error(`${response.status} ${response.statusText}`);
      chooseFile('rom', new File([await response.arrayBuffer()], 'sample.rom'));
    } catch (error) {
      setFileState('rom', `The sample ROM cannot be loaded: ${error.message}`, true);
    }
  });

  // --- Fields --------------------------------------------------------------------------

  function readFields() {
    const fields = {};
    for (const [name, element] of Object.entries(ui.fields)) {
      fields[name] = element.type === 'checkbox' ? element.checked : element.value.trim();
    }
    return fields;
  }

  // Marks a Column or Row that the command line refuses, in its words (the
  // worker asks the core); true when both are right.
  function checkPosition() {
    let valid = true;
    for (const name of ['lx', 'ly']) {
      const why = state.fieldProblems[name] || '';
      ui.problems[name].textContent = why;
      ui.fields[name].setAttribute('aria-invalid', why ? 'true' : 'false');
      if (why) valid = false;
    }
    return valid;
  }

  // The fields go to the worker one set at a time: while one is on its way,
  // later changes wait and only the newest is sent.
  let fieldsInFlight = false;
  let fieldsDirty = false;
  function sendFields() {
    if (fieldsInFlight) {
      fieldsDirty = true;
      return;
    }
    fieldsInFlight = true;
    fieldsDirty = false;
    send('fields', { fields: readFields() }).then(() => {
      fieldsInFlight = false;
      if (fieldsDirty) sendFields();
    });
  }

  for (const name of FIELD_NAMES) {
    const element = ui.fields[name];
    element.addEventListener(element.type === 'checkbox' ? 'change' : 'input', () => {
      inputChanged(name);
      sendFields();
    });
  }

  function moveTo(position) {
    ui.fields.lx.value = String(position.left);
    ui.fields.ly.value = String(position.top);
    inputChanged('lx');
    inputChanged('ly');
    sendFields();
  }

  q('[data-action="centre"]').addEventListener('click', () => {
    ui.fields.lx.value = '';
    ui.fields.ly.value = '';
    inputChanged('lx');
    inputChanged('ly');
    sendFields();
  });

  // --- Moving the picture on the screen -----------------------------------------------------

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

  // The position to move from: the fields' when on the screen (they are ahead
  // of the picture while the worker paints), else where the picture is shown.
  function placedPosition() {
    const s = state.shown;
    const lx = Number.parseInt(ui.fields.lx.value, 10);
    const ly = Number.parseInt(ui.fields.ly.value, 10);
    return {
      left: lx >= 0 && lx < SCREEN_WIDTH ? lx : s.left,
      top: ly >= 0 && ly < SCREEN_HEIGHT ? ly : s.top,
    };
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

  ui.screen.addEventListener('keydown', (event) => {
    const step = arrowStep(event.key, event.shiftKey);
    const s = state.shown;
    if (!step || !s || s.source !== 'converted' || event.altKey || event.ctrlKey || event.metaKey) return;
    event.preventDefault();
    moveTo(movedPosition(placedPosition(), step.dx, step.dy, s));
  });

  // --- Actions -----------------------------------------------------------------------

  // Runs a request with the function buttons off, so a second press cannot queue a second step.
  async function busy(request) {
    state.busy = true;
    document.body.setAttribute('aria-busy', 'true');
    for (const button of [...actionButtons, ...moduleButtons()]) button.disabled = true;
    try {
      await request;
    } finally {
      state.busy = false;
      document.body.removeAttribute('aria-busy');
      if (state.core === 'ready') for (const button of [...actionButtons, ...moduleButtons()]) button.disabled = false;
    }
  }

  function runFunction(fn) {
    const needed = SECOND_INPUT[fn];
    const missing = !(state.session && state.session.rom) ? 'rom' : needed && !state.chosen[needed] ? needed : null;
    if (missing) {
      sayMissing(fn, missing);
      return;
    }
    // A Column or Row the command line refuses is refused by the worker, at the field.
    busy(send('apply', { fn, fields: readFields() }));
  }

  for (const fn of FUNCTIONS) q(`[data-action="${fn}"]`).addEventListener('click', () => runFunction(fn));
  for (const fn of GETTERS) {
    q(`[data-action="${fn}"]`).addEventListener('click', () => {
      if (!(state.session && state.session.rom)) {
        sayMissing(fn, 'rom');
        return;
      }
      busy(send('get', { fn, png: fn === 'GETLOGO' && ui.fields.png.checked }));
    });
  }
  // A module of the map, as the worker takes the choice of one.
  function choiceOf(button) {
    const entry = state.usercode[Number(button.dataset.index)];
    return { id: entry.idBytes, text: entry.id, at: entry.at, count: entry.count, fileName: entry.fileName };
  }
  ui.usercodeBody.addEventListener('click', (event) => {
    const button = event.target.closest && event.target.closest('button[data-action]');
    if (!button || button.disabled || !(state.session && state.session.rom)) return;
    const fn = button.dataset.action;
    const choice = choiceOf(button);
    if (fn === 'GETUSER') busy(send('get', { fn, choice }));
    else busy(send('apply', { fn, fields: readFields(), choice }));
  });
  q('[data-action="EXTRACT"]').addEventListener('click', () => {
    if (!(state.session && state.session.rom)) {
      sayMissing('EXTRACT', 'rom');
      return;
    }
    busy(send('extract'));
  });
  ui.undo.addEventListener('click', () => busy(send('undo')));
  ui.redo.addEventListener('click', () => busy(send('redo')));

  q('[data-action="start-over"]').addEventListener('click', async () => {
    await busy(send('start-over'));
    for (const kind of Object.keys(ui.inputs)) {
      ui.inputs[kind].value = '';
      state.chosen[kind] = null;
      setFileState(kind, noFileWords[kind]);
    }
    for (const element of Object.values(ui.fields)) {
      if (element.type === 'checkbox') element.checked = false;
      else element.value = '';
    }
    for (const panel of Object.keys(ui.results)) clearResult(panel);
    for (const url of state.fileUrls) URL.revokeObjectURL(url);
    state.fileUrls = [];
    setMessages('');
    ui.positionWarning.textContent = '';
  });

  // --- Start ---------------------------------------------------------------------------

  // The map folds away on a narrow screen; it starts open where there is room.
  ui.mapFold.open = window.matchMedia('(min-width: 60rem)').matches;

  paintBlank();
  setShown(null, 'No logo to show.');
  neutralStatus();
  send('init');

  // Kept for offline use after the first visit.
  if ('serviceWorker' in navigator) {
    navigator.serviceWorker.register(new URL('./sw.js', import.meta.url)).then(
      () => navigator.serviceWorker.ready.then(() => { document.body.dataset.offline = 'ready'; }),
      (error) => { document.body.dataset.offline = `unavailable: ${error.message}`; },
    );
  }
}

if (typeof document !== 'undefined') start();
