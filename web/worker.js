// The page's worker: it holds the session (the working image and its
// history, the chosen files, the fields), runs every call of the core, keeps
// the session in IndexedDB and tells the page what to show. The page never
// waits on the core: it posts a request and paints the answers as they come.
//
// Requests (page -> worker), handled one at a time in the order they came,
// each answered by { type: 'done', id } once handled:
//   { type: 'init' }                               load the core, restore the kept session
//   { type: 'rom', name, bytes }                   a ROM image was chosen
//   { type: 'file', kind, name, bytes } | bytes null   the logo picture (bmp), VGA BIOS or usercode module
//   { type: 'fields', fields }                     the fields as typed
//   { type: 'apply', fn, fields }                  DARK, LOGO, VGA or USER on the working image
//   { type: 'apply', fn: 'DELUSER', fields, choice }   a usercode module taken out of it
//   { type: 'get', fn, png }                       GETLOGO (as a PNG with png) or GETVGA of the working image
//   { type: 'get', fn: 'GETUSER', choice }         a usercode module of it
//   { type: 'extract' }                            EXTRACT of it, as a zip of the folder's files
// A choice is a usercode module of the map: { id (its bytes), text, at, count, fileName }.
//   { type: 'undo' }, { type: 'redo' }, { type: 'start-over' }
// Answers (worker -> page): core, restored, session, map, screen, fit,
// field-problems, result, rom-rejected, note, done; see where each is posted.
//
// A JPEG, GIF or WebP picture is decoded here, by the browser, composed over
// black, and handed to the core as pixels; PNG and BMP files go to the core
// as they are, as on the command line.

import { CoreClient, loadCore } from './core-client.js';
import {
  browserDecodes, choiceSwitches, downloadName, getterName, grouped, History, inputsOf, PANEL_OF, PICTURE_FIELDS,
  pictureFormat, SECOND_INPUT, stepLabel,
} from './session.js';
import { Store } from './store.js';
import { storedZip } from './zip.js';

const FIT_DELAY_MS = 150; // a fit is worked out once the picture or the position rests this long
// The history keeps at most this many steps and this many bytes of images;
// beyond them the oldest steps after the loaded image are let go.
const MAX_STEPS = 64;
const MAX_HISTORY_BYTES = 256 * 1024 * 1024;

let client = null;
let coreError = null;
let store = null;

const state = {
  rom: null, // the loaded file: { name, bytes }
  history: null, // History of { label, fn, image, key }
  files: { bmp: null, vga: null, usercode: null }, // { name, bytes, key, decoded? }
  fields: {},
  problems: { lx: '', ly: '' }, // the command line's words for a Column or Row it refuses
  positionValid: true,
  preview: null, // the last preview of the picture with the fields
  sentImage: null, // the working image last posted to the page
};
let nextKey = 1;
let fitVersion = 0;
let fitTimer = null;

const post = (message, transfer = []) => self.postMessage(message, transfer);
const copy = (bytes) => new Uint8Array(bytes);

function note(text) {
  post({ type: 'note', text });
}

// --- Pictures the browser decodes --------------------------------------------------

// A JPEG, GIF or WebP file as the core takes it: its pixels, red, green and
// blue, composed over black, as stored (no colour space conversion), the
// first frame of an animation. Another file, or one the browser cannot
// decode (`decodeError` says why), goes to the core as it is.
async function decodedPicture(bytes) {
  const format = pictureFormat(bytes.subarray(0, 12));
  if (!browserDecodes(format)) return {};
  try {
    const bitmap = await createImageBitmap(new Blob([bytes]), { colorSpaceConversion: 'none', premultiplyAlpha: 'none' });
    const { width, height } = bitmap;
    const canvas = new OffscreenCanvas(width, height);
    const context = canvas.getContext('2d');
    context.fillStyle = '#000';
    context.fillRect(0, 0, width, height);
    context.drawImage(bitmap, 0, 0);
    bitmap.close();
    const rgba = context.getImageData(0, 0, width, height).data;
    const rgb = new Uint8Array(width * height * 3);
    for (let i = 0, j = 0; i < rgba.length; i += 4, j += 3) {
      rgb[j] = rgba[i];
      rgb[j + 1] = rgba[i + 1];
      rgb[j + 2] = rgba[i + 2];
    }
    return { decoded: { width, height, rgb, format } };
  } catch (error) {
    return { decodeError: `the browser cannot decode this ${format} file (${error.message || error})` };
  }
}

// What LOGO is given of the chosen picture.
const pictureOf = (file) => file.decoded || file.bytes;

async function pictureFile(name, bytes, key) {
  return { name, bytes, key, ...(await decodedPicture(bytes)) };
}

// --- Keeping the session -----------------------------------------------------------

function keyFor(kind) {
  return `${kind}-${Date.now().toString(36)}-${nextKey++}`;
}

function record() {
  const h = state.history;
  const files = Object.fromEntries(Object.entries(state.files)
    .map(([kind, f]) => [kind, f ? { name: f.name, key: f.key } : null]));
  const blobKeys = [...(h ? h.steps.map((s) => s.key) : []), ...Object.values(files).filter(Boolean).map((f) => f.key)];
  return {
    version: 1,
    romName: state.rom ? state.rom.name : null,
    steps: h ? h.steps.map((s) => ({ label: s.label, fn: s.fn, key: s.key })) : [],
    index: h ? h.index : 0,
    files,
    fields: state.fields,
    blobKeys,
  };
}

let keptKeys = new Set(); // the buffers the kept record names

// Writes the session: the buffers it names that are not kept yet, the record,
// and the removal of buffers it no longer names.
async function save() {
  if (!store) return;
  const r = record();
  const buffers = new Map();
  if (state.history) for (const s of state.history.steps) buffers.set(s.key, s.image);
  for (const f of Object.values(state.files)) if (f) buffers.set(f.key, f.bytes);
  const added = [...buffers].filter(([key]) => !keptKeys.has(key));
  const removed = [...keptKeys].filter((key) => !buffers.has(key));
  try {
    await store.save(r, added, removed);
    keptKeys = new Set(buffers.keys());
  } catch (error) {
    note(`The session could not be kept for the next visit: ${error.message || error}`);
  }
}

async function restore() {
  let kept;
  try {
    kept = await store.load();
  } catch (error) {
    note(`The kept session could not be read: ${error.message || error}`);
    return;
  }
  if (!kept || kept.record.version !== 1) return;
  const { record: r, blobs } = kept;
  if (r.romName && r.steps.length) {
    const steps = r.steps.map((s) => ({ label: s.label, fn: s.fn, key: s.key, image: blobs.get(s.key) }));
    state.rom = { name: r.romName, bytes: steps[0].image };
    state.history = new History(steps[0], steps, Math.min(Math.max(r.index, 0), steps.length - 1));
  }
  for (const kind of Object.keys(state.files)) {
    const f = r.files && r.files[kind];
    if (!f || !blobs.has(f.key)) continue;
    state.files[kind] = kind === 'bmp' ? await pictureFile(f.name, blobs.get(f.key), f.key)
      : { name: f.name, bytes: blobs.get(f.key), key: f.key };
  }
  state.fields = r.fields || {};
  checkFields();
  keptKeys = new Set(r.blobKeys || []);
  post({
    type: 'restored',
    rom: state.rom ? { name: state.rom.name, bytes: copy(state.rom.bytes) } : null,
    files: Object.fromEntries(Object.entries(state.files).map(([kind, f]) => [kind, f ? { name: f.name, bytes: copy(f.bytes) } : null])),
    fields: state.fields,
  });
}

// --- What the page shows ----------------------------------------------------------------

const working = () => (state.history ? state.history.current.image : null);

// The history and the working image (its bytes only when they changed).
function postSession() {
  const h = state.history;
  const image = working();
  const changed = image !== state.sentImage;
  state.sentImage = image;
  const bytes = changed && image ? copy(image) : null;
  post({
    type: 'session',
    rom: state.rom ? { name: state.rom.name, size: state.rom.bytes.length } : null,
    steps: h ? h.steps.slice(1).map((s) => s.label) : [],
    index: h ? h.index : 0,
    canUndo: Boolean(h && h.canUndo),
    canRedo: Boolean(h && h.canRedo),
    imageChanged: changed,
    image: bytes,
    downloadName: state.rom ? downloadName(state.rom.name) : null,
  }, bytes ? [bytes.buffer] : []);
}

function postMap() {
  if (!state.history) {
    post({ type: 'map', info: null });
    return;
  }
  const info = client.inspect(working(), state.rom.name);
  post({ type: 'map', name: state.rom.name, steps: state.history.index, info });
}

function placement(p) {
  return {
    left: p.left, top: p.top, width: p.width, height: p.height, customPalette: p.customPalette,
    description: p.description || '',
  };
}

// The screen: the picture where LOGO would put it when one is chosen and
// converts, else the working image's logo.
function postScreen() {
  const bmp = state.files.bmp;
  let pictureProblem = null;
  if (bmp) {
    // A position that is not right is not drawn: the screen keeps the last
    // good one (or, having none, shows the picture centred).
    if (!state.positionValid && state.preview) return;
    const fields = state.positionValid ? positionFields() : { ...positionFields(), lx: '', ly: '' };
    const p = client.preview(pictureOf(bmp), fields, bmp.name);
    if (p.ok) {
      state.preview = p;
      post({
        type: 'screen', source: 'converted', name: bmp.name, ...placement(p), warning: p.warning,
        colourWarning: p.colourWarning, decodeError: bmp.decodeError || '', frame: p.frame,
      }, [p.frame.buffer]);
      return;
    }
    state.preview = null;
    pictureProblem = { name: bmp.name, messages: p.messages, failure: p.failure, decodeError: bmp.decodeError || '' };
  } else {
    state.preview = null;
  }
  const image = working();
  if (!image) {
    post({ type: 'screen', source: 'none', pictureProblem });
    return;
  }
  const logo = client.currentLogo(image, state.rom.name);
  if (logo.ok) {
    post({ type: 'screen', source: 'current', name: state.rom.name, ...placement(logo), frame: logo.frame, pictureProblem },
      [logo.frame.buffer]);
  } else {
    post({ type: 'screen', source: 'none', name: state.rom.name, logoProblem: logo.messages, pictureProblem });
  }
}

// The fields LOGO's picture depends on.
function positionFields() {
  const defaults = { lx: '', ly: '', lp: false, dither: false, fit: false };
  return Object.fromEntries(PICTURE_FIELDS.map((name) => [name, state.fields[name] ?? defaults[name]]));
}

// The Column and Row as the command line takes them: their problems in its
// words, posted to the page, and whether both are right.
function checkFields() {
  state.problems = { lx: client.fieldProblem('lx', state.fields.lx ?? ''), ly: client.fieldProblem('ly', state.fields.ly ?? '') };
  state.positionValid = !state.problems.lx && !state.problems.ly;
  post({ type: 'field-problems', problems: state.problems });
}

// The fit figure: worked out in a while, for the state of that time; an
// answer for an older state is not posted.
function scheduleFit() {
  const version = ++fitVersion;
  clearTimeout(fitTimer);
  const bmp = state.files.bmp;
  if (!bmp) {
    post({ type: 'fit', state: 'hidden' });
    return;
  }
  if (!state.history) {
    post({ type: 'fit', state: 'none', text: 'Choose a ROM image to see whether the picture fits.' });
    return;
  }
  if (!state.positionValid) {
    post({ type: 'fit', state: 'none', text: 'Correct the position to see whether the picture fits.' });
    return;
  }
  if (!state.preview) {
    post({ type: 'fit', state: 'none', text: 'The picture cannot be converted, so it cannot go into the image.' });
    return;
  }
  post({ type: 'fit', state: 'pending', text: 'Compressing the picture to see whether it fits\u2026' });
  fitTimer = setTimeout(() => enqueue(() => {
    if (version !== fitVersion) return;
    const result = client.fit(working(), pictureOf(bmp), positionFields(),
      { rom: state.rom.name, second: bmp.name, output: downloadName(state.rom.name) });
    if (version !== fitVersion) return;
    if (result.known) {
      const over = result.payload - result.footprint;
      post({
        type: 'fit', state: 'known', fits: result.fits, payload: result.payload, footprint: result.footprint,
        text: `${grouped(result.payload)} of ${grouped(result.footprint)} bytes` +
          (result.fits ? ': it fits' : `: ${grouped(over)} too many`),
      });
    } else {
      post({ type: 'fit', state: 'unknown', text: `LOGO would fail: ${result.failure.message}`, messages: result.messages });
    }
  }), FIT_DELAY_MS);
}

// Everything that shows the working image, after it changed. A step, Undo
// and Redo keep the fit figure: the logo module keeps its footprint and the
// picture compresses as before, so only a newly loaded image needs a new one.
function postWorking({ newImage = true } = {}) {
  postSession();
  postMap();
  postScreen();
  if (newImage) scheduleFit();
}

function result(fn, fields) {
  return { type: 'result', fn, panel: PANEL_OF[fn] || null, inputs: inputsOf(fn), ...fields };
}

// --- Requests ---------------------------------------------------------------------

async function init() {
  try {
    client = new CoreClient(await loadCore());
    post({ type: 'core', state: 'ready' });
  } catch (error) {
    coreError = error && error.message ? error.message : String(error);
    post({ type: 'core', state: 'error', message: `The ZOZO core could not be loaded: ${coreError}` });
    return;
  }
  try {
    store = await Store.open();
  } catch (error) {
    note(`Nothing will be kept for the next visit: ${error.message || error}`);
  }
  if (store) await restore();
  postWorking();
}

async function takeRom({ name, bytes }) {
  const info = client.inspect(bytes, name);
  if (info.problem) {
    post({ type: 'rom-rejected', name, size: bytes.length, problem: info.problem, text: info.text });
    return;
  }
  const start = { label: null, fn: null, image: bytes, key: keyFor('image') };
  state.rom = { name, bytes };
  state.history = new History(start);
  postWorking();
  post(result('load', {
    panel: null, state: info.exitCode === 0 ? 'ok' : 'warning', messages: info.exitCode === 0 ? '' : info.text,
    text: info.exitCode === 0 ? `${name} is the working image.`
      : `${name} is the working image; INFO finds a problem: ${info.failure ? info.failure.message : `exit code ${info.exitCode}`}.`,
  }));
  await save();
}

async function takeFile({ kind, name, bytes }) {
  if (!bytes) state.files[kind] = null;
  else state.files[kind] = kind === 'bmp' ? await pictureFile(name, bytes, keyFor(kind)) : { name, bytes, key: keyFor(kind) };
  if (kind === 'bmp') {
    postScreen();
    scheduleFit();
  }
  await save();
}

let fieldsSaveTimer = null;

function takeFields({ fields }) {
  const position = (f) => JSON.stringify(PICTURE_FIELDS.map((name) => f[name] ?? ''));
  const wasValid = state.positionValid;
  const moved = position(fields) !== position(state.fields);
  state.fields = fields;
  checkFields();
  const changed = moved || wasValid !== state.positionValid;
  if (changed && state.files.bmp) {
    postScreen();
    scheduleFit();
  }
  // Typing and dragging change the fields often: they are kept once they rest.
  clearTimeout(fieldsSaveTimer);
  fieldsSaveTimer = setTimeout(() => enqueue(save), 300);
}

function missingFor(fn) {
  if (!state.history) return 'rom';
  const second = SECOND_INPUT[fn];
  return second && !state.files[second] ? second : null;
}

// The module a choice names, as the core takes it.
const chosen = (choice) => ({ id: new Uint8Array(choice.id), at: choice.at });

async function apply({ fn, fields, choice }) {
  takeFields({ fields });
  const missing = missingFor(fn);
  if (missing) {
    post(result(fn, { state: 'error', missing, text: `${fn} needs ${missing === 'rom' ? 'a ROM image' : 'its file'} first.` }));
    return;
  }
  if (fn === 'LOGO' && !state.positionValid) {
    // Refused at the field, in the command line's words.
    const field = state.problems.lx ? 'lx' : 'ly';
    const why = state.problems[field];
    post(result(fn, { state: 'error', focus: field, inputs: ['lx', 'ly'], text: `LOGO does not run until the position is right: ${why}` }));
    return;
  }
  const secondKind = SECOND_INPUT[fn];
  const second = secondKind ? state.files[secondKind] : null;
  const names = { rom: state.rom.name, second: second ? second.name : '', output: downloadName(state.rom.name) };
  const label = fn === 'DELUSER' ? stepLabel(fn, null, { id: choice.text, at: choice.at, count: choice.count })
    : stepLabel(fn, second && second.name, fields, fn === 'LOGO' ? state.preview : null);
  const given = second ? (secondKind === 'bmp' ? pictureOf(second) : second.bytes) : null;
  const outcome = fn === 'DELUSER' ? client.remove(working(), chosen(choice), names)
    : client.apply(fn, working(), given, fields, names);
  if (!outcome.image) {
    const { message, detail } = outcome.failure;
    post(result(fn, {
      state: 'error', label, messages: outcome.messages, exitCode: outcome.exitCode,
      text: `${label}: ${message}${detail ? ` (${detail.replace(/\n/g, '; ')})` : ''}. The working image is unchanged.`,
    }));
    return;
  }
  state.history.push({ label, fn, image: outcome.image, key: keyFor('image') });
  const h = state.history;
  const bytes = () => h.steps.reduce((sum, s) => sum + s.image.length, 0);
  while (h.steps.length > 2 && (h.steps.length > MAX_STEPS + 1 || bytes() > MAX_HISTORY_BYTES)) {
    h.steps.splice(1, 1);
    h.index -= 1;
  }
  postWorking({ newImage: false });
  post(result(fn, {
    state: outcome.state, label, messages: outcome.messages, exitCode: 0,
    text: outcome.state === 'warning' ? `${label}: done, with a warning: ${outcome.warnings.join('; ')}.` : `${label}: done.`,
  }));
  await save();
}

function get({ fn, png = false, choice }) {
  if (!state.history) {
    post(result(fn, { state: 'error', missing: 'rom', text: `${fn} needs a ROM image first.` }));
    return;
  }
  const outcome = client.get(fn, working(), state.rom.name, { png, choice: choice ? chosen(choice) : null });
  const what = fn === 'GETLOGO' ? 'logo' : fn === 'GETUSER' ? `usercode module ${choiceSwitches({
    id: choice.text, at: choice.at, count: choice.count })}` : 'VGA BIOS';
  if (!outcome.bytes) {
    post(result(fn, { state: 'error', messages: outcome.messages, exitCode: outcome.exitCode,
      text: `${fn}: ${outcome.failure.message}.` }));
    return;
  }
  const name = getterName(state.rom.name, fn, { png, fileName: choice ? choice.fileName : '' });
  const { line } = outcome;
  post(result(fn, {
    state: outcome.state, messages: outcome.messages, exitCode: 0, file: { name, bytes: outcome.bytes },
    text: `${fn}: the working image's ${what}, ${name}, ${grouped(outcome.bytes.length)} bytes${line ? `. ${line}` : ''}.`,
  }), [outcome.bytes.buffer]);
}

// EXTRACT of the working image: the files the command line writes into its
// folder, offered as one zip archive of stored entries.
function extract() {
  const fn = 'EXTRACT';
  if (!state.history) {
    post(result(fn, { state: 'error', missing: 'rom', text: `${fn} needs a ROM image first.` }));
    return;
  }
  const outcome = client.extract(working(), state.rom.name);
  if (!outcome.files) {
    post(result(fn, { state: 'error', messages: outcome.messages, exitCode: outcome.exitCode,
      text: `${fn}: ${outcome.failure.message}.` }));
    return;
  }
  const bytes = storedZip(outcome.files);
  const name = getterName(state.rom.name, fn);
  post(result(fn, {
    state: outcome.state, messages: outcome.messages, exitCode: 0, file: { name, bytes },
    text: `${fn}: every module of the working image, ${outcome.files.length} files in ${name}, ${grouped(bytes.length)} bytes.`,
  }), [bytes.buffer]);
}

async function move(direction) {
  const h = state.history;
  const step = h && (direction === 'undo' ? h.undo() : h.redo());
  if (!step) return;
  const now = h.current.label || `${state.rom.name} as loaded`;
  postWorking({ newImage: false });
  post(result(direction, {
    panel: null, state: 'ok',
    text: `${direction === 'undo' ? 'Undone' : 'Redone'}: ${step.label}. The working image is ${h.index === 0 ? now : `as after ${now}`}.`,
  }));
  await save();
}

async function startOver() {
  clearTimeout(fieldsSaveTimer);
  state.rom = null;
  state.history = null;
  state.files = { bmp: null, vga: null, usercode: null };
  state.fields = {};
  state.preview = null;
  checkFields();
  if (store) {
    try {
      await store.clear();
      keptKeys = new Set();
    } catch (error) {
      note(`The kept session could not be cleared: ${error.message || error}`);
    }
  }
  postWorking();
  post(result('start-over', { panel: null, state: 'ok', text: 'Started over: nothing is kept.' }));
}

const handlers = {
  init,
  rom: takeRom,
  file: takeFile,
  fields: takeFields,
  apply,
  get,
  extract,
  undo: () => move('undo'),
  redo: () => move('redo'),
  'start-over': startOver,
};

// One request at a time, in order; a request that throws is answered in words.
let queue = Promise.resolve();
function enqueue(job) {
  queue = queue.then(job).catch((error) => {
    post({ type: 'failure', text: `The page's worker failed: ${error && error.message ? error.message : error}` });
  });
  return queue;
}

self.onmessage = (event) => {
  const request = event.data;
  enqueue(async () => {
    try {
      if (request.type === 'init' || client) {
        await handlers[request.type](request);
      } else {
        post({ type: 'failure', text: `The ZOZO core could not be loaded: ${coreError}` });
      }
    } finally {
      post({ type: 'done', id: request.id, request: request.type });
    }
  });
};
