// The capture time of a JPEG photo from its EXIF block: DateTimeOriginal,
// a local time, taken at OffsetTimeOriginal when the photo gives one and in
// the browser's time zone otherwise. Some phones' browsers give a picked
// photo the time of the pick as its lastModified, so this is the photo's own
// date when it has one.
//
// photoTime(file) resolves to milliseconds since 1970 UTC, or null (not a
// JPEG, no EXIF, no usable date). exifTime(bytes) does the same on the
// file's first bytes. Reads are bounds-checked: a damaged block gives null.

const HEAD = 256 << 10;  // the EXIF block lies within a JPEG's first 64 KiB segments

export async function photoTime(file) {
  try {
    return exifTime(new Uint8Array(await file.slice(0, HEAD).arrayBuffer()));
  } catch (e) {
    return null;
  }
}

export function exifTime(b) {
  if (b.length < 4 || b[0] !== 0xff || b[1] !== 0xd8) return null;
  let p = 2;
  while (p + 4 <= b.length && b[p] === 0xff) {
    const marker = b[p + 1];
    if (marker === 0xda || marker === 0xd9) return null;  // image data: no EXIF before it
    const len = (b[p + 2] << 8) | b[p + 3];
    if (len < 2) return null;
    if (marker === 0xe1 && p + 4 + len - 2 <= b.length && text(b, p + 4, 6) === 'Exif\0\0') {
      const t = tiffTime(b.subarray(p + 10, p + 2 + len));
      if (t !== null) return t;
    }
    p += 2 + len;
  }
  return null;
}

function text(b, at, n) {
  let s = '';
  for (let i = 0; i < n && at + i < b.length; i++) s += String.fromCharCode(b[at + i]);
  return s;
}

function tiffTime(t) {
  if (t.length < 8) return null;
  const little = t[0] === 0x49 && t[1] === 0x49;
  if (!little && !(t[0] === 0x4d && t[1] === 0x4d)) return null;
  const u16 = (o) => (o + 2 > t.length ? -1 : little ? t[o] | (t[o + 1] << 8) : (t[o] << 8) | t[o + 1]);
  const u32 = (o) => (o + 4 > t.length ? -1
    : little ? (t[o] | (t[o + 1] << 8) | (t[o + 2] << 16)) + t[o + 3] * 16777216
      : ((t[o] << 16) | (t[o + 1] << 8) | t[o + 2]) * 256 + t[o + 3]);
  if (u16(2) !== 42) return null;
  // The entries of the directory at `at`, as tag -> entry offset.
  const entries = (at) => {
    const found = new Map();
    const n = u16(at);
    if (at <= 0 || n < 0 || n > 1000) return found;
    for (let i = 0; i < n; i++) {
      const e = at + 2 + 12 * i;
      if (e + 12 > t.length) break;
      found.set(u16(e), e);
    }
    return found;
  };
  // An ASCII value of `tag`, without its end zero.
  const ascii = (dir, tag) => {
    const e = dir.get(tag);
    if (e === undefined || u16(e + 2) !== 2) return null;
    const count = u32(e + 4);
    if (count < 1 || count > 64) return null;
    const at = count <= 4 ? e + 8 : u32(e + 8);
    if (at < 0 || at + count > t.length) return null;
    return text(t, at, count).replace(/\0.*$/s, '');
  };
  const ifd0 = entries(u32(4));
  const ptr = ifd0.get(0x8769);
  if (ptr === undefined) return null;
  const exif = entries(u32(ptr + 8));
  const when = ascii(exif, 0x9003);
  if (!when) return null;
  const m = /^(\d{4}):(\d\d):(\d\d) (\d\d):(\d\d):(\d\d)/.exec(when);
  if (!m) return null;
  const [y, mo, d, h, mi, s] = m.slice(1).map(Number);
  if (y < 1971 || mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 60) return null;
  const offset = /^([+-])(\d\d):(\d\d)$/.exec(ascii(exif, 0x9011) || '');
  if (offset) {
    const minutes = (offset[1] === '-' ? -1 : 1) * (Number(offset[2]) * 60 + Number(offset[3]));
    return Date.UTC(y, mo - 1, d, h, mi, s) - minutes * 60000;
  }
  return new Date(y, mo - 1, d, h, mi, s).getTime();
}
