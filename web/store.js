// What the page keeps across reloads, in IndexedDB: one small record that
// describes the session and the byte buffers it refers to (the images of the
// history, the chosen files), each stored once under its own key. A change is
// written in one transaction, so a reload finds either the old session or
// the new one, never a mix.

const DB_NAME = 'zozo-page';
const DB_VERSION = 1;
const SESSION = 'session'; // key 'current' -> the record
const BLOBS = 'blobs'; // key -> Uint8Array

function request(req) {
  return new Promise((resolve, reject) => {
    req.onsuccess = () => resolve(req.result);
    req.onerror = () => reject(req.error);
  });
}

function done(tx) {
  return new Promise((resolve, reject) => {
    tx.oncomplete = () => resolve();
    tx.onerror = () => reject(tx.error);
    tx.onabort = () => reject(tx.error || new Error('the transaction was aborted'));
  });
}

export class Store {
  constructor(db) {
    this.db = db;
  }

  // Opens the store; rejects where the browser keeps no IndexedDB (some private windows).
  static async open(factory = globalThis.indexedDB) {
    if (!factory) throw new Error('this browser keeps no IndexedDB here');
    const req = factory.open(DB_NAME, DB_VERSION);
    req.onupgradeneeded = () => {
      const db = req.result;
      if (!db.objectStoreNames.contains(SESSION)) db.createObjectStore(SESSION);
      if (!db.objectStoreNames.contains(BLOBS)) db.createObjectStore(BLOBS);
    };
    return new Store(await request(req));
  }

  // The kept record and the buffers it names ({ record, blobs: Map }), or
  // null when nothing is kept or a buffer it names is missing.
  async load() {
    const tx = this.db.transaction([SESSION, BLOBS], 'readonly');
    const record = await request(tx.objectStore(SESSION).get('current'));
    if (!record) return null;
    const blobs = new Map();
    for (const key of record.blobKeys || []) {
      const bytes = await request(tx.objectStore(BLOBS).get(key));
      if (!(bytes instanceof Uint8Array)) return null;
      blobs.set(key, bytes);
    }
    return { record, blobs };
  }

  // Writes the record with the new buffers and removes those no longer named.
  async save(record, added = [], removed = []) {
    const tx = this.db.transaction([SESSION, BLOBS], 'readwrite');
    const blobs = tx.objectStore(BLOBS);
    for (const [key, bytes] of added) blobs.put(bytes, key);
    for (const key of removed) blobs.delete(key);
    tx.objectStore(SESSION).put(record, 'current');
    await done(tx);
  }

  async clear() {
    const tx = this.db.transaction([SESSION, BLOBS], 'readwrite');
    tx.objectStore(SESSION).clear();
    tx.objectStore(BLOBS).clear();
    await done(tx);
  }
}
