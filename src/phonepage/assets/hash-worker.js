// The page's hashing Worker: the MD5 of a whole File, read in slices, off the
// page's thread so that the page stays responsive. One job at a time, in the
// order asked.
//
//   in:  {id, file}
//   out: {id, done, total} while reading, then {id, md5} (upper case) or
//        {id, error}
import { Md5 } from './md5.js';

const SLICE = 4 << 20;
let queue = Promise.resolve();

async function hash(id, file) {
  const m = new Md5();
  let last = 0;
  for (let at = 0; at < file.size; at += SLICE) {
    const bytes = new Uint8Array(await file.slice(at, Math.min(file.size, at + SLICE)).arrayBuffer());
    m.update(bytes);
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
