// The page's hashing Worker: the MD5 of a whole File, read in slices, off the
// page's thread so that the page stays responsive. One job at a time, in the
// order asked. The next slice is read while this one is hashed: the Worker
// lets its other tasks run between 1 MiB pieces, since those tasks carry the
// read's bytes to this thread.
//
//   in:  {id, file}
//   out: {id, done, total} while reading, then {id, md5} (upper case) or
//        {id, error}
import { Md5 } from './md5.js';

const SLICE = 8 << 20;
let queue = Promise.resolve();

// A slice is hashed in pieces of PIECE bytes, with a pause between them for
// the Worker's other tasks.
const PIECE = 1 << 20;
const channel = new MessageChannel();
let wake = null;
channel.port1.onmessage = () => wake();
function pause() {
  return new Promise((resolve) => {
    wake = resolve;
    channel.port2.postMessage(0);
  });
}

function read(file, at) {
  const p = file.slice(at, Math.min(file.size, at + SLICE)).arrayBuffer();
  p.catch(() => {});
  return p;
}

async function hash(id, file) {
  const m = new Md5();
  let last = 0;
  let ahead = file.size > 0 ? read(file, 0) : null;
  for (let at = 0; at < file.size; at += SLICE) {
    const buffer = await ahead;
    if (buffer.byteLength !== Math.min(SLICE, file.size - at)) throw new Error('the file changed while it was read');
    ahead = at + SLICE < file.size ? read(file, at + SLICE) : null;
    const bytes = new Uint8Array(buffer);
    for (let o = 0; o < bytes.length; o += PIECE) {
      m.update(bytes.subarray(o, o + PIECE));
      if (ahead) await pause();
    }
    const now = Date.now();
    if (now - last > 200) {
      last = now;
      postMessage({ id, done: Math.min(file.size, at + SLICE), total: file.size });
    }
  }
  postMessage({ id, md5: m.hex().toUpperCase() });
}

onmessage = (e) => {
  const { id, file } = e.data;
  queue = queue.then(() => hash(id, file)).catch((err) => postMessage({ id, error: String(err && err.message || err) }));
};
