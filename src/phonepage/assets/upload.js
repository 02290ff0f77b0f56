// Sends picked files to the computer, one at a time, through /uploadrequest
// and /file, as the phone app does:
// - the MD5 of the whole file comes from the hashing Worker; the next file's
//   hashing runs while this one is sent (ahead by one, no further);
// - the photo's own date (EXIF, else lastModified) is FAddDate and
//   FModifyDate, which put the file into its month's folder;
// - answer 15 means the content is already on the computer: nothing is sent;
// - otherwise chunks of at most 1 MiB go out from the offset the computer
//   answers, so a reloaded page, or one whose computer restarted, goes on
//   from what the computer holds; the next chunk is encoded while one is
//   on its way, never more than that one ahead;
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

// The base64 text of a Blob's bytes, by the browser's own encoder.
function base64Of(blob) {
  if (typeof Uint8Array.prototype.toBase64 === 'function') {
    return blob.arrayBuffer().then((b) => new Uint8Array(b).toBase64());
  }
  return new Promise((resolve, reject) => {
    const r = new FileReader();
    r.onload = () => {
      const s = r.result;
      resolve(s.slice(s.indexOf(',') + 1));
    };
    r.onerror = () => reject(new Error('the file could not be read'));
    r.readAsDataURL(blob);
  });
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
      const encode = (at) => {
        const p = base64Of(file.slice(at, Math.min(file.size, at + CHUNK)));
        p.catch(() => {});
        return { at, p };
      };
      let next = encode(offset);
      for (;;) {
        const n = Math.min(CHUNK, file.size - offset);
        if (next.at !== offset) next = encode(offset);
        const data = await next.p;
        next = offset + n < file.size ? encode(offset + n) : { at: -1, p: null };
        const a = check(await post('/file', { ...base, Method: 'upload_data', FOffset: offset, FCrc32: 0,
          FDataLen: n, FData: data }));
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
