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
//   the offsets; the chunks after it are read and encoded by two Workers
//   side by side while one is on its way, at most AHEAD of them;
// - a lost connection, a time-out or a busy computer is tried again after a
//   growing pause, starting over from /uploadrequest.
import { CHUNK, READ, laneOf } from './chunks.js';
import { photoTime } from './exif.js';
import { hashFile } from './hasher.js';
import { JobWorker } from './jobworker.js';
import { LinkError, pauseBefore, post, sleep } from './link.js';
import { resultWords } from './words.js';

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

// Chunk Workers, each making the chunks of its lane (every LANES-th slice of
// READ bytes), and the chunks asked for beyond the one being sent: a slice's
// worth for every lane, so that each lane reads and encodes a slice of its
// own while the chunks before it are sent.
const LANES = 2;
const AHEAD = LANES * (READ / CHUNK);

// The chunk Workers make each chunk's body (the read, the base64, the JSON)
// off the page's thread and hand it over as a Blob, whose bytes already lie
// in the browser's own storage, so that the request that sends it need not
// carry them across first: that copy took most of a request's time for a
// body of this size. A chunk that cannot be made rejects in words.
const chunkers = [];
for (let i = 0; i < LANES; i++) {
  chunkers.push(new JobWorker('/phone/chunk-worker.js',
    (m) => (m.blob ? { value: m.blob } : { error: m.error || 'the file could not be read' })));
}

// The body of the chunk of `file` at `at`, in the run of offsets that starts
// at `start`. Chunks asked with the same `run` in the order of their offsets
// share their lane's reads of the file.
function makeChunk(run, start, file, at, base) {
  return chunkers[laneOf(start, at, LANES)].ask({ run, start, lanes: LANES, file, at, base });
}

let nextRun = 1;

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
      // The next AHEAD chunks are made by the chunk Workers while this one is
      // on its way. A run starts at an offset the computer answered.
      let run = 0;
      let start = 0;
      const prepare = (at) => {
        const n = Math.min(CHUNK, file.size - at);
        const p = makeChunk(run, start, file, at, base);
        p.catch(() => {});
        return { at, n, p };
      };
      let ahead = [];
      for (;;) {
        if (ahead.length === 0 || ahead[0].at !== offset) {
          run = nextRun++;
          start = offset;
          ahead = [prepare(offset)];
        }
        const chunk = ahead.shift();
        let end = ahead.length ? ahead[ahead.length - 1].at + ahead[ahead.length - 1].n : chunk.at + chunk.n;
        while (ahead.length < AHEAD && end < file.size) {
          const c = prepare(end);
          ahead.push(c);
          end += c.n;
        }
        const body = await chunk.p;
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
