// A chunk Worker of the page: makes the body of a file's chunk at an offset,
// as a Blob, off the page's thread. The chunks of one lane of a run (its
// share of the offsets from one announcement on, asked in order) share one
// ChunkSource, so that one read of the file serves several chunks and the
// lane's next read runs ahead.
//
//   in:  {id, run, start, lanes, file, at, base}
//   out: {id, blob} or {id, error}
import { ChunkSource, base64Of, chunkBody } from './chunks.js';

let source = null;
let sourceRun = 0;
// The body is written here and copied into the Blob, so one buffer serves
// every chunk.
let scratch = null;

onmessage = async (e) => {
  const { id, run, start, lanes, file, at, base } = e.data;
  try {
    if (!source || sourceRun !== run) {
      source = new ChunkSource(file, start, lanes);
      sourceRun = run;
    }
    const bytes = await source.chunk(at);  // takes its place in the order before the first await
    const body = chunkBody(base, at, bytes.length, await base64Of(bytes), scratch);
    scratch = new Uint8Array(body.buffer);
    postMessage({ id, blob: new Blob([body], { type: 'application/json' }) });
  } catch (err) {
    postMessage({ id, error: String((err && err.message) || err) });
  }
};
