// Sends picked files to the computer, one at a time, through /uploadrequest
// and /file, as the phone app does:
// - the MD5 of the whole file comes from the hashing Worker; the next file's
//   hashing runs while this one is sent (ahead by one, no further);
// - the photo's own date (EXIF, else lastModified) is FAddDate and
//   FModifyDate, which put the file into its month's folder;
// - answer 15 means the content is already on the computer: nothing is sent;
// - otherwise chunks of at most 1 MiB go out from the offset the computer
//   answers, so a reloaded page, or one whose computer restarted, goes on
//   from what the computer holds; one request at a time, in the order of
//   the offsets; the next chunk is read and encoded while one is on its way,
//   never more than that one ahead;
// - a lost connection, a time-out or a busy computer is tried again after a
//   growing pause, starting over from /uploadrequest.
import { hashFile } from './hasher.js';
import { photoTime } from './exif.js';
import { LinkError, pauseBefore, post, sleep } from './link.js';
import { resultWords } from './words.js';

export const CHUNK = 1 << 20;

// The computer no longer knows this page's pairing (result 4 or 54): every
// further file would be refused the same way.
export class PairingLost extends Error {
  constructor(code) {
    super(resultWords(code));
    this.code = code;
  }
}

class Refused extends Error {
  constructor(code) {
    super(resultWords(code));
    this.code = code;
  }
}

// A file's bytes from an offset, chunk by chunk in the order of the
// offsets: read from the file in slices of READ bytes (one read of the
// browser's file machinery serves four chunks), the slice after the one in
// use read ahead, so that reading overlaps sending.
const READ = 4 * CHUNK;

class ChunkSource {
  constructor(file, at) {
    this.file = file;
    this.start = at;  // slice k holds the bytes from start + k * READ
    this.at = at;  // the offset of the next chunk
    this.slices = new Map();  // k -> promise of the slice's ArrayBuffer
  }

  slice(k) {
    if (!this.slices.has(k)) {
      const from = this.start + k * READ;
      const p = this.file.slice(from, Math.min(this.file.size, from + READ)).arrayBuffer();
      p.catch(() => {});
      this.slices.set(k, p);
    }
    return this.slices.get(k);
  }

  // Resolves to the next chunk's bytes: CHUNK of them, fewer only at the end.
  next() {
    const at = this.at;
    const n = Math.min(CHUNK, this.file.size - at);
    this.at = at + n;
    const k = Math.floor((at - this.start) / READ);
    for (const j of this.slices.keys()) if (j < k) this.slices.delete(j);
    const p = this.slice(k);
    if (this.start + (k + 1) * READ < this.file.size) this.slice(k + 1);
    const from = at - (this.start + k * READ);
    return p.then((buffer) => {
      if (buffer.byteLength < from + n) throw new Error('shorter than when it was picked');
      return new Uint8Array(buffer, from, n);
    }).catch(() => {
      throw new Error('the file could not be read');
    });
  }
}

// The base64 text of bytes, by the browser's own encoder.
function base64Of(bytes) {
  if (typeof bytes.toBase64 === 'function') return Promise.resolve(bytes.toBase64());
  return new Promise((resolve, reject) => {
    const r = new FileReader();
    r.onload = () => {
      const s = r.result;
      resolve(s.slice(s.indexOf(',') + 1));
    };
    r.onerror = () => reject(new Error('the file could not be read'));
    r.readAsDataURL(new Blob([bytes]));
  });
}

const utf8 = new TextEncoder();

// The body of an "upload_data" request, as JSON.stringify writes the record
// with FData last, made as bytes: the base64 text (which needs no escapes) is
// copied once, straight after the record's other fields.
export function chunkBody(base, at, n, data) {
  const front = JSON.stringify({ ...base, Method: 'upload_data', FOffset: at, FCrc32: 0, FDataLen: n, FData: '' });
  const head = front.slice(0, -2);  // up to the opening quote of FData's text
  const body = new Uint8Array(3 * head.length + data.length + 2);
  const { written } = utf8.encodeInto(head, body);
  utf8.encodeInto(data, body.subarray(written));
  body[written + data.length] = 0x22;  // "
  body[written + data.length + 1] = 0x7d;  // }
  return body.subarray(0, written + data.length + 2);
}

function isJpeg(file) {
  return file.type === 'image/jpeg' || /\.jpe?g$/i.test(file.name);
}

// The photo's own date in milliseconds since 1970 UTC.
export async function dateOf(file) {
  const t = isJpeg(file) ? await photoTime(file) : null;
  return t !== null ? t : file.lastModified;
}

function check(answer) {
  if (answer.Result === 4 || answer.Result === 54) throw new PairingLost(answer.Result);
  return answer;
}

// Sends one file whose MD5 is known. Resolves to 'sent' or 'exists'; rejects
// with PairingLost, or with an Error in words for this file alone.
// `ui` is told: progress(bytesHeld), resumed(offset), waiting(why, ms).
export async function sendFile(file, md5, pairing, ui) {
  const date = String(await dateOf(file));
  const base = { SvrUUID: pairing.svrUUID, AuthCode: pairing.authCode, DeviceUUID: pairing.deviceUUID, FId: '',
    FType: file.type.startsWith('video/') ? 'video' : 'image', FMd5: md5 };
  let failures = 0;  // transient failures in a row
  let lostEntries = 0;  // chunks refused as of an unknown upload, in a row
  let reset = 0;
  for (;;) {
    try {
      const r = check(await post('/uploadrequest', { ...base, Method: 'upload_request', FName: file.name,
        FTSize: file.size, FAlbumName: '', FReset: reset, FCrc32: 0, FAddDate: date, FModifyDate: date,
        FDuration: 0, Latitude: '', Longitude: '' }));
      if (r.Result === 15) return 'exists';
      if (r.Result !== 0) throw new Refused(r.Result);
      let offset = r.FOffset;
      if (offset > file.size) {  // more than the file holds: start it again
        reset = 1;
        continue;
      }
      reset = 0;
      if (offset > 0) ui.resumed(offset);
      ui.progress(offset);
      let again = false;
      // The next chunk is read and encoded while this one is on its way.
      let source = null;
      const prepare = (at) => {
        if (!source || source.at !== at) source = new ChunkSource(file, at);
        const p = source.next().then(async (bytes) => ({ n: bytes.length,
          body: chunkBody(base, at, bytes.length, await base64Of(bytes)) }));
        p.catch(() => {});
        return { at, p };
      };
      let next = prepare(offset);
      for (;;) {
        if (next.at !== offset) next = prepare(offset);
        const { n, body } = await next.p;
        next = offset + n < file.size ? prepare(offset + n) : { at: -1, p: null };
        const a = check(await post('/file', body));
        failures = 0;
        if (a.Result === 16) break;
        if (a.Result === 17 && lostEntries < 2) {
          // The computer lost the upload (it restarted, or put it aside):
          // announce it again, which says where to go on from.
          lostEntries++;
          again = true;
          break;
        }
        if (a.Result !== 0) throw new Refused(a.Result);
        lostEntries = 0;
        offset = a.FOffset;
        ui.progress(offset);
        if (offset >= file.size) {  // all held but not finished: the next announcement says how it ended
          if (++lostEntries > 2) throw new Refused(17);
          again = true;
          break;
        }
      }
      if (again) continue;
      ui.progress(file.size);
      // Only acknowledged by the computer: a failure changes nothing.
      try {
        await post('/file', { ...base, Method: 'upload_finish', FOffset: 0, FCrc32: 0, FDataLen: 0, FData: '' });
      } catch (e) { /* the file is stored already */ }
      return 'sent';
    } catch (e) {
      if (!(e instanceof LinkError) || !e.transient) throw e;
      failures++;
      const ms = pauseBefore(failures);
      ui.waiting(e.message, ms);
      await sleep(ms);
    }
  }
}

// Sends `files` one after another. `ui` is told: hashing(i, done, total),
// begin(i), progress(i, bytesHeld), resumed(i, offset), waiting(i, why, ms),
// finished(i, 'sent' | 'exists'), failed(i, words), pairingLost(words),
// end().
export async function sendAll(files, pairing, ui) {
  const hashes = new Map();
  const hashOf = (i) => {
    if (!hashes.has(i)) {
      const p = hashFile(files[i], (done, total) => ui.hashing(i, done, total));
      p.catch(() => {});
      hashes.set(i, p);
    }
    return hashes.get(i);
  };
  for (let i = 0; i < files.length; i++) {
    ui.begin(i);
    if (files[i].size === 0) {
      ui.failed(i, 'the file is empty');
      continue;
    }
    let md5;
    try {
      md5 = await hashOf(i);
    } catch (e) {
      ui.failed(i, `the file could not be read (${e.message})`);
      continue;
    }
    for (let k = i + 1; k < files.length; k++) {
      if (files[k].size > 0) {
        hashOf(k);  // hashing runs ahead by one
        break;
      }
    }
    try {
      const how = await sendFile(files[i], md5, pairing, {
        progress: (n) => ui.progress(i, n),
        resumed: (n) => ui.resumed(i, n),
        waiting: (why, ms) => ui.waiting(i, why, ms),
      });
      ui.finished(i, how);
    } catch (e) {
      if (e instanceof PairingLost) {
        ui.pairingLost(e.message);
        return;
      }
      ui.failed(i, e.message);
    }
    hashes.delete(i);
  }
  ui.end();
}
