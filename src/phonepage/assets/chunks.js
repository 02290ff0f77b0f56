// The bodies of a file's "upload_data" requests, chunk by chunk: the bytes
// read from the file, their base64 text by the browser's own encoder, and
// the request's JSON made as bytes. Made by the chunk Worker; the page takes
// CHUNK from here.

export const CHUNK = 1 << 20;

// A file's bytes from an offset, chunk by chunk in the order of the
// offsets: read from the file in slices of READ bytes (one read of the
// browser's file machinery serves four chunks), the slice after the one in
// use read ahead, so that reading overlaps sending.
const READ = 4 * CHUNK;

export class ChunkSource {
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
