// The page's model without the page: the history of the working image, the
// names of the downloads, the words of the steps, what a picture file is and
// the sorting of dropped files. Used by the worker (which keeps the
// session) and by the page; nothing here touches the DOM or the core.

export const SCREEN_WIDTH = 640;
export const SCREEN_HEIGHT = 480;
export const FUNCTIONS = ['DARK', 'LOGO', 'VGA', 'USER'];
export const GETTERS = ['GETLOGO', 'GETVGA'];
export const FIELD_NAMES = ['lx', 'ly', 'lp', 'dither', 'fit', 'png', 'id', 'r', 'etyp', 'ltim', 'etim', 'la', 'ent'];
// The fields of LOGO's picture: where it goes and how it is made a logo.
export const PICTURE_FIELDS = ['lx', 'ly', 'lp', 'dither', 'fit'];
export const USER_FIELDS = ['id', 'r', 'etyp', 'ltim', 'etim', 'la', 'ent'];

// The panel each action answers in, and the input each writing function needs besides the ROM.
export const PANEL_OF = {
  DARK: 'logo', LOGO: 'logo', GETLOGO: 'logo', VGA: 'vga', GETVGA: 'vga', USER: 'user', GETUSER: 'user', DELUSER: 'user',
  EXTRACT: 'map',
};
export const SECOND_INPUT = { LOGO: 'bmp', VGA: 'vga', USER: 'usercode' };

// The inputs an action's answer speaks of: when one of them changes, the answer is stale.
export function inputsOf(fn) {
  switch (fn) {
    case 'LOGO': return ['working', 'bmp', ...PICTURE_FIELDS];
    case 'VGA': return ['working', 'vga'];
    case 'USER': return ['working', 'usercode', ...USER_FIELDS];
    default: return ['working'];
  }
}

// --- Names -----------------------------------------------------------------

function splitName(inputName) {
  const name = String(inputName || '').split(/[\\/]/).pop();
  const dot = name.lastIndexOf('.');
  return { stem: (dot > 0 ? name.slice(0, dot) : name) || 'image', extension: dot > 0 ? name.slice(dot) : '' };
}

// A name made from the input's stem: "bios.rom", "zozo" -> "bios-zozo.rom";
// with `extension` that one instead of the input's ("bios.rom", "logo", ".bmp" -> "bios-logo.bmp").
export function outputName(inputName, suffix, extension) {
  const parts = splitName(inputName);
  return `${parts.stem}-${String(suffix).toLowerCase()}${extension ?? parts.extension}`;
}

// The working image's download name: "bios.rom" -> "bios-zozo.rom".
export const downloadName = (romName) => outputName(romName, 'zozo');

// The file GETLOGO, GETVGA, GETUSER and EXTRACT give for an image loaded as
// `romName`: "bios-logo.bmp" ("bios-logo.png" with `png`), "bios-vga.bin",
// "bios-user-NIC1-00.bin" (with the module's `fileName` as EXTRACT names
// it), "bios-extract.zip".
export function getterName(romName, fn, { png = false, fileName = '' } = {}) {
  switch (fn) {
    case 'GETLOGO': return outputName(romName, 'logo', png ? '.png' : '.bmp');
    case 'GETUSER': return `${splitName(romName).stem}-${fileName}`;
    case 'EXTRACT': return outputName(romName, 'extract', '.zip');
    default: return outputName(romName, 'vga', '.bin');
  }
}

// The name EXTRACT gives the file of a usercode module: "user-NIC1-00.bin"
// for the first module of ID NIC1 (`number` 0), each byte of the ID other
// than a letter, a digit, "-" and "_" as %XX.
export function usercodeFileName(idBytes, number) {
  const plain = (b) => (b >= 0x30 && b <= 0x39) || (b >= 0x41 && b <= 0x5a) || (b >= 0x61 && b <= 0x7a) || b === 0x2d || b === 0x5f;
  const id = [...idBytes].map((b) => (plain(b) ? String.fromCharCode(b) : `%${b.toString(16).toUpperCase().padStart(2, '0')}`)).join('');
  return `user-${id}-${String(number).padStart(2, '0')}.bin`;
}

// The switches that choose a usercode module, as the command line takes
// them: "-idNIC1", and "-at2" where several modules have the ID. The ID's
// filling blanks are left out.
export function choiceSwitches({ id, at, count }) {
  const shown = String(id).replace(/ +$/, '');
  return count > 1 ? `-id${shown} -at${at}` : `-id${shown}`;
}

// --- Numbers and words --------------------------------------------------------

// 38912 -> "38,912": the same grouping whatever the browser's language.
export function grouped(value) {
  return String(Math.trunc(Number(value))).replace(/\B(?=(\d{3})+(?!\d))/g, ',');
}

// The words of a step in the history: "LOGO rose.png at 160, 120, -lp -dither",
// "VGA vgabios.bin", "USER net.rom -idNET2 -r2A", "DARK".
// `picture` is where the logo lands ({ left, top }), known from its preview.
export function stepLabel(fn, second, fields = {}, picture = null) {
  switch (fn) {
    case 'LOGO': {
      const at = picture ? ` at ${picture.left}, ${picture.top}` : '';
      const switches = ['lp', 'dither', 'fit'].filter((name) => fields[name]).map((name) => `-${name}`);
      return `LOGO ${second}${at}${switches.length ? `, ${switches.join(' ')}` : ''}`;
    }
    case 'VGA':
      return `VGA ${second}`;
    case 'USER': {
      const switches = USER_FIELDS.filter((name) => String(fields[name] ?? '').trim() !== '')
        .map((name) => `-${name}${String(fields[name]).trim()}`);
      return [`USER ${second}`, ...switches].join(' ');
    }
    case 'DELUSER':
      return `DELUSER ${choiceSwitches(fields)}`;
    default:
      return fn;
  }
}

// --- The history -------------------------------------------------------------

// The working image and the steps that made it. steps[0] is the loaded image;
// every later step holds the image that step made. `index` is the step whose
// image is the working image; steps after it can be redone until a new step
// replaces them.
export class History {
  constructor(start, steps = [start], index = steps.length - 1) {
    this.steps = steps;
    this.index = index;
    if (!start || steps[0] !== start || index < 0 || index >= steps.length) throw new RangeError('bad history');
  }

  get current() { return this.steps[this.index]; }
  get canUndo() { return this.index > 0; }
  get canRedo() { return this.index < this.steps.length - 1; }

  // Adds a step after the current one; returns the steps it dropped (those that could have been redone).
  push(step) {
    const dropped = this.steps.splice(this.index + 1);
    this.steps.push(step);
    this.index = this.steps.length - 1;
    return dropped;
  }

  undo() {
    if (!this.canUndo) return null;
    return this.steps[this.index--];
  }

  redo() {
    if (!this.canRedo) return null;
    return this.steps[++this.index];
  }
}

// --- Pictures -----------------------------------------------------------------------

// What a file's first bytes say it is: 'BMP', 'PNG', 'JPEG', 'GIF', 'WebP', or null.
export function pictureFormat(head) {
  const b = head || new Uint8Array(0);
  const starts = (...bytes) => bytes.every((v, i) => b[i] === v);
  if (starts(0x42, 0x4d)) return 'BMP';
  if (starts(0x89, 0x50, 0x4e, 0x47)) return 'PNG';
  if (starts(0xff, 0xd8, 0xff)) return 'JPEG';
  if (starts(0x47, 0x49, 0x46, 0x38)) return 'GIF';
  if (starts(0x52, 0x49, 0x46, 0x46) && b[8] === 0x57 && b[9] === 0x45 && b[10] === 0x42 && b[11] === 0x50) return 'WebP';
  return null;
}

// Whether the page decodes a picture of `format` itself, through the
// browser: the core reads PNG and BMP.
export const browserDecodes = (format) => format === 'JPEG' || format === 'GIF' || format === 'WebP';

// --- Dropped files -----------------------------------------------------------------

const PICTURE_EXTENSIONS = /\.(bmp|dib|png|jpe?g|gif|webp)$/i;

// Whether a file is a picture, by its first bytes (BMP, PNG, JPEG, GIF, WebP)
// or, when those say nothing, by its type or name.
export function isPicture(name, type, head) {
  if (pictureFormat(head)) return true;
  return /^image\//.test(type || '') || PICTURE_EXTENSIONS.test(name || '');
}

// Sorts dropped files ({ name, type, head }) into the logo picture and the
// ROM image: the first picture goes to the logo, the first other file to the
// ROM; the rest are `ignored`.
export function sortDropped(files) {
  const out = { rom: null, bmp: null, ignored: [] };
  for (const file of files) {
    const slot = isPicture(file.name, file.type, file.head) ? 'bmp' : 'rom';
    if (out[slot] === null) out[slot] = file;
    else out.ignored.push(file);
  }
  return out;
}
