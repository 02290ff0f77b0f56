// The bodies of a file's "upload_data" requests, chunk by chunk: the bytes
// read from the file, their base64 text by the browser's own encoder, and
// the request's JSON made as bytes. Made by the chunk Workers; the page takes
// CHUNK and laneOf from here.

export const CHUNK = 1 << 20;

// The file is read in slices of READ bytes (one read of the browser's file
// machinery serves four chunks). The slices of a run (the offsets from one
// announcement on, in order) are dealt out to `lanes` chunk Workers in turn,
// slice k of the run to lane k % lanes, so that the Workers read and encode
// side by side.
export const READ = 4 * CHUNK;

// The lane of the chunk at `at` in the run that starts at `start`.
export function laneOf(start, at, lanes) {
  return Math.floor((at - start) / READ) % lanes;
}

// One lane's slices of a file: the slice in use, and the lane's next one
// read ahead, so that reading overlaps encoding and sending.
export class ChunkSource {
  constructor(file, start, lanes) {
    this.file = file;
    this.start = start;  // slice k holds the bytes from start + k * READ
    this.lanes = lanes;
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

  // Resolves to the bytes of the chunk at `at`: CHUNK of them, fewer only at
  // the end. Slices before this chunk's are let go: a lane's chunks are
  // asked in the order of their offsets.
  chunk(at) {
    const n = Math.min(CHUNK, this.file.size - at);
    const k = Math.floor((at - this.start) / READ);
    for (const j of this.slices.keys()) if (j < k) this.slices.delete(j);
    const p = this.slice(k);
    if (this.start + (k + this.lanes) * READ < this.file.size) this.slice(k + this.lanes);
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
export function base64Of(bytes) {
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
// copied once, straight after the record's other fields. Written into
// `scratch` when it is large enough (a Worker reuses one buffer, since a
// fresh one of this size costs more to touch than to fill), else into a new
// buffer; the answer is a view of the one written.
export function chunkBody(base, at, n, data, scratch = null) {
  const front = JSON.stringify({ ...base, Method: 'upload_data', FOffset: at, FCrc32: 0, FDataLen: n, FData: '' });
  const head = front.slice(0, -2);  // up to the opening quote of FData's text
  const size = 3 * head.length + data.length + 2;
  const body = scratch && scratch.length >= size ? scratch : new Uint8Array(size);
  const { written } = utf8.encodeInto(head, body);
  utf8.encodeInto(data, body.subarray(written));
  body[written + data.length] = 0x22;  // "
  body[written + data.length + 1] = 0x7d;  // }
  return body.subarray(0, written + data.length + 2);
}
