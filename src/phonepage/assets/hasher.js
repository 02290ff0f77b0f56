// The page's side of the hashing Worker: hashFile(file, onProgress) resolves
// to the file's MD5 in upper case, or rejects with the reading's error.
let worker = null;
let nextId = 1;
const jobs = new Map();

function start() {
  worker = new Worker('/phone/hash-worker.js', { type: 'module' });
  worker.onmessage = (e) => {
    const m = e.data;
    const job = jobs.get(m.id);
    if (!job) return;
    if (m.md5) { jobs.delete(m.id); job.resolve(m.md5); }
    else if (m.error) { jobs.delete(m.id); job.reject(new Error(m.error)); }
    else if (job.onProgress) job.onProgress(m.done, m.total);
  };
  worker.onerror = (e) => {
    e.preventDefault();
    for (const job of jobs.values()) job.reject(new Error('the file could not be read'));
    jobs.clear();
    worker.terminate();
    worker = null;
  };
}

export function hashFile(file, onProgress) {
  if (!worker) start();
  const id = nextId++;
  return new Promise((resolve, reject) => {
    jobs.set(id, { resolve, reject, onProgress });
    worker.postMessage({ id, file });
  });
}
