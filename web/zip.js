// A zip archive of stored (uncompressed) entries: what the page downloads
// for EXTRACT, one entry per file the command line writes into its folder.

const CRC_TABLE = (() => {
  const table = new Uint32Array(256);
  for (let n = 0; n < 256; n += 1) {
    let c = n;
    for (let k = 0; k < 8; k += 1) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    table[n] = c >>> 0;
  }
  return table;
})();

// The CRC-32 a zip entry carries (that of PKZIP, zlib and PNG).
export function crc32(bytes) {
  let c = 0xffffffff;
  for (let i = 0; i < bytes.length; i += 1) c = CRC_TABLE[(c ^ bytes[i]) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

// The date and time fields of MS-DOS, local time, 2-second steps, from 1980.
function dosTime(date) {
  const year = Math.min(Math.max(date.getFullYear(), 1980), 2107);
  return {
    time: (date.getHours() << 11) | (date.getMinutes() << 5) | (date.getSeconds() >> 1),
    date: ((year - 1980) << 9) | ((date.getMonth() + 1) << 5) | date.getDate(),
  };
}

// files: [{ name, bytes: Uint8Array }] with names of ASCII characters.
// Returns the archive's bytes; the entries keep the order given.
export function storedZip(files, when = new Date()) {
  const { time, date } = dosTime(when);
  const encoder = new TextEncoder();
  const entries = files.map((file) => ({ name: encoder.encode(file.name), bytes: file.bytes, crc: crc32(file.bytes) }));
  const size = entries.reduce((sum, e) => sum + 30 + e.name.length + e.bytes.length + 46 + e.name.length, 22);
  if (size > 0xffffffff || entries.length > 0xffff) throw new RangeError('too many or too large files for a zip archive');
  const out = new Uint8Array(size);
  const view = new DataView(out.buffer);
  let at = 0;
  const u16 = (value) => { view.setUint16(at, value, true); at += 2; };
  const u32 = (value) => { view.setUint32(at, value >>> 0, true); at += 4; };
  const put = (bytes) => { out.set(bytes, at); at += bytes.length; };
  // Version 1.0 is enough for stored entries; no flags, method 0.
  const common = (e) => { u16(10); u16(0); u16(0); u16(time); u16(date); u32(e.crc); u32(e.bytes.length); u32(e.bytes.length); u16(e.name.length); u16(0); };
  for (const e of entries) {
    e.offset = at;
    u32(0x04034b50);
    common(e);
    put(e.name);
    put(e.bytes);
  }
  const directory = at;
  for (const e of entries) {
    u32(0x02014b50);
    u16(10); // made by: MS-DOS, version 1.0
    common(e);
    u16(0); u16(0); u16(0); u32(0); // comment length, disk, internal and external attributes
    u32(e.offset);
    put(e.name);
  }
  const directorySize = at - directory;
  u32(0x06054b50);
  u16(0); u16(0); // this disk, the directory's disk
  u16(entries.length); u16(entries.length);
  u32(directorySize);
  u32(directory);
  u16(0); // comment length
  return out;
}
