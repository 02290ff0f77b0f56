// The page's side of the hashing Worker: hashFile(file, onProgress) resolves
// to the file's MD5 in upper case, or rejects with the reading's error.
import { JobWorker } from './jobworker.js';

const hasher = new JobWorker('/phone/hash-worker.js',
  (m) => (m.md5 ? { value: m.md5 } : m.error ? { error: m.error } : null));

export function hashFile(file, onProgress) {
  return hasher.ask({ file }, (m) => {
    if (onProgress) onProgress(m.done, m.total);
  });
}
