// The page's chunk Worker: makes the body of a file's chunk at an offset, as
// a Blob, off the page's thread. Chunks of one run (a run of offsets in
// order, from one announcement) share one ChunkSource, so that one read of
// the file serves several chunks and the next read runs ahead.
//
//   in:  {id, run, file, at, base}
//   out: {id, blob} or {id, error}
import { ChunkSource, base64Of, chunkBody } from './chunks.js';

let source = null;
let sourceRun = 0;

onmessage = async (e) => {
  const { id, run, file, at, base } = e.data;
  try {
    if (!source || sourceRun !== run || source.at !== at) {
      source = new ChunkSource(file, at);
      sourceRun = run;
    }
    const bytes = await source.next();  // takes its place in the order before the first await
    const body = chunkBody(base, at, bytes.length, await base64Of(bytes));
    postMessage({ id, blob: new Blob([body], { type: 'application/json' }) });
  } catch (err) {
    postMessage({ id, error: String((err && err.message) || err) });
  }
};
