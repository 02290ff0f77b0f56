// MD5 (RFC 1321), fed piece by piece: new Md5(), update(bytes) any number of
// times, then hex() for the 32 lower-case hexadecimal digits. Written for
// speed on large files: on a little-endian machine (every phone's) the
// 64-byte blocks of a piece that starts on a 4-byte boundary are read as
// 32-bit words straight from an Int32Array view over it, 1024 blocks a call
// (calls that short get the function optimized early; one call over a whole
// slice ran on in a slow tier); a block's remainder, and the blocks of other
// pieces, go through a small scratch block first.

const LITTLE_ENDIAN = new Uint8Array(new Uint32Array([1]).buffer)[0] === 1;
const WORDS_A_CALL = 1024 * 16;

// The blocks of the words w[o], w[o + 1] ... up to w[end] (16 words a block,
// little-endian), into the state s. The four rounds of sixteen steps are
// unrolled, with the sine table's constants in place.
function blocks(s, w, o, end) {
  let a0 = s[0], b0 = s[1], c0 = s[2], d0 = s[3];
  for (; o < end; o += 16) {
    const w0 = w[o + 0], w1 = w[o + 1], w2 = w[o + 2], w3 = w[o + 3], w4 = w[o + 4], w5 = w[o + 5], w6 = w[o + 6],
          w7 = w[o + 7], w8 = w[o + 8], w9 = w[o + 9], w10 = w[o + 10], w11 = w[o + 11], w12 = w[o + 12],
          w13 = w[o + 13], w14 = w[o + 14], w15 = w[o + 15];
    let a = a0, b = b0, c = c0, d = d0;
    a = (a + (d ^ (b & (c ^ d))) + -680876936 + w0) | 0; a = ((a << 7) | (a >>> 25)) + b | 0;
    d = (d + (c ^ (a & (b ^ c))) + -389564586 + w1) | 0; d = ((d << 12) | (d >>> 20)) + a | 0;
    c = (c + (b ^ (d & (a ^ b))) + 606105819 + w2) | 0; c = ((c << 17) | (c >>> 15)) + d | 0;
    b = (b + (a ^ (c & (d ^ a))) + -1044525330 + w3) | 0; b = ((b << 22) | (b >>> 10)) + c | 0;
    a = (a + (d ^ (b & (c ^ d))) + -176418897 + w4) | 0; a = ((a << 7) | (a >>> 25)) + b | 0;
    d = (d + (c ^ (a & (b ^ c))) + 1200080426 + w5) | 0; d = ((d << 12) | (d >>> 20)) + a | 0;
    c = (c + (b ^ (d & (a ^ b))) + -1473231341 + w6) | 0; c = ((c << 17) | (c >>> 15)) + d | 0;
    b = (b + (a ^ (c & (d ^ a))) + -45705983 + w7) | 0; b = ((b << 22) | (b >>> 10)) + c | 0;
    a = (a + (d ^ (b & (c ^ d))) + 1770035416 + w8) | 0; a = ((a << 7) | (a >>> 25)) + b | 0;
    d = (d + (c ^ (a & (b ^ c))) + -1958414417 + w9) | 0; d = ((d << 12) | (d >>> 20)) + a | 0;
    c = (c + (b ^ (d & (a ^ b))) + -42063 + w10) | 0; c = ((c << 17) | (c >>> 15)) + d | 0;
    b = (b + (a ^ (c & (d ^ a))) + -1990404162 + w11) | 0; b = ((b << 22) | (b >>> 10)) + c | 0;
    a = (a + (d ^ (b & (c ^ d))) + 1804603682 + w12) | 0; a = ((a << 7) | (a >>> 25)) + b | 0;
    d = (d + (c ^ (a & (b ^ c))) + -40341101 + w13) | 0; d = ((d << 12) | (d >>> 20)) + a | 0;
    c = (c + (b ^ (d & (a ^ b))) + -1502002290 + w14) | 0; c = ((c << 17) | (c >>> 15)) + d | 0;
    b = (b + (a ^ (c & (d ^ a))) + 1236535329 + w15) | 0; b = ((b << 22) | (b >>> 10)) + c | 0;

    a = (a + (c ^ (d & (b ^ c))) + -165796510 + w1) | 0; a = ((a << 5) | (a >>> 27)) + b | 0;
    d = (d + (b ^ (c & (a ^ b))) + -1069501632 + w6) | 0; d = ((d << 9) | (d >>> 23)) + a | 0;
    c = (c + (a ^ (b & (d ^ a))) + 643717713 + w11) | 0; c = ((c << 14) | (c >>> 18)) + d | 0;
    b = (b + (d ^ (a & (c ^ d))) + -373897302 + w0) | 0; b = ((b << 20) | (b >>> 12)) + c | 0;
    a = (a + (c ^ (d & (b ^ c))) + -701558691 + w5) | 0; a = ((a << 5) | (a >>> 27)) + b | 0;
    d = (d + (b ^ (c & (a ^ b))) + 38016083 + w10) | 0; d = ((d << 9) | (d >>> 23)) + a | 0;
    c = (c + (a ^ (b & (d ^ a))) + -660478335 + w15) | 0; c = ((c << 14) | (c >>> 18)) + d | 0;
    b = (b + (d ^ (a & (c ^ d))) + -405537848 + w4) | 0; b = ((b << 20) | (b >>> 12)) + c | 0;
    a = (a + (c ^ (d & (b ^ c))) + 568446438 + w9) | 0; a = ((a << 5) | (a >>> 27)) + b | 0;
    d = (d + (b ^ (c & (a ^ b))) + -1019803690 + w14) | 0; d = ((d << 9) | (d >>> 23)) + a | 0;
    c = (c + (a ^ (b & (d ^ a))) + -187363961 + w3) | 0; c = ((c << 14) | (c >>> 18)) + d | 0;
    b = (b + (d ^ (a & (c ^ d))) + 1163531501 + w8) | 0; b = ((b << 20) | (b >>> 12)) + c | 0;
    a = (a + (c ^ (d & (b ^ c))) + -1444681467 + w13) | 0; a = ((a << 5) | (a >>> 27)) + b | 0;
    d = (d + (b ^ (c & (a ^ b))) + -51403784 + w2) | 0; d = ((d << 9) | (d >>> 23)) + a | 0;
    c = (c + (a ^ (b & (d ^ a))) + 1735328473 + w7) | 0; c = ((c << 14) | (c >>> 18)) + d | 0;
    b = (b + (d ^ (a & (c ^ d))) + -1926607734 + w12) | 0; b = ((b << 20) | (b >>> 12)) + c | 0;

    a = (a + (b ^ c ^ d) + -378558 + w5) | 0; a = ((a << 4) | (a >>> 28)) + b | 0;
    d = (d + (a ^ b ^ c) + -2022574463 + w8) | 0; d = ((d << 11) | (d >>> 21)) + a | 0;
    c = (c + (d ^ a ^ b) + 1839030562 + w11) | 0; c = ((c << 16) | (c >>> 16)) + d | 0;
    b = (b + (c ^ d ^ a) + -35309556 + w14) | 0; b = ((b << 23) | (b >>> 9)) + c | 0;
    a = (a + (b ^ c ^ d) + -1530992060 + w1) | 0; a = ((a << 4) | (a >>> 28)) + b | 0;
    d = (d + (a ^ b ^ c) + 1272893353 + w4) | 0; d = ((d << 11) | (d >>> 21)) + a | 0;
    c = (c + (d ^ a ^ b) + -155497632 + w7) | 0; c = ((c << 16) | (c >>> 16)) + d | 0;
    b = (b + (c ^ d ^ a) + -1094730640 + w10) | 0; b = ((b << 23) | (b >>> 9)) + c | 0;
    a = (a + (b ^ c ^ d) + 681279174 + w13) | 0; a = ((a << 4) | (a >>> 28)) + b | 0;
    d = (d + (a ^ b ^ c) + -358537222 + w0) | 0; d = ((d << 11) | (d >>> 21)) + a | 0;
    c = (c + (d ^ a ^ b) + -722521979 + w3) | 0; c = ((c << 16) | (c >>> 16)) + d | 0;
    b = (b + (c ^ d ^ a) + 76029189 + w6) | 0; b = ((b << 23) | (b >>> 9)) + c | 0;
    a = (a + (b ^ c ^ d) + -640364487 + w9) | 0; a = ((a << 4) | (a >>> 28)) + b | 0;
    d = (d + (a ^ b ^ c) + -421815835 + w12) | 0; d = ((d << 11) | (d >>> 21)) + a | 0;
    c = (c + (d ^ a ^ b) + 530742520 + w15) | 0; c = ((c << 16) | (c >>> 16)) + d | 0;
    b = (b + (c ^ d ^ a) + -995338651 + w2) | 0; b = ((b << 23) | (b >>> 9)) + c | 0;

    a = (a + (c ^ (b | ~d)) + -198630844 + w0) | 0; a = ((a << 6) | (a >>> 26)) + b | 0;
    d = (d + (b ^ (a | ~c)) + 1126891415 + w7) | 0; d = ((d << 10) | (d >>> 22)) + a | 0;
    c = (c + (a ^ (d | ~b)) + -1416354905 + w14) | 0; c = ((c << 15) | (c >>> 17)) + d | 0;
    b = (b + (d ^ (c | ~a)) + -57434055 + w5) | 0; b = ((b << 21) | (b >>> 11)) + c | 0;
    a = (a + (c ^ (b | ~d)) + 1700485571 + w12) | 0; a = ((a << 6) | (a >>> 26)) + b | 0;
    d = (d + (b ^ (a | ~c)) + -1894986606 + w3) | 0; d = ((d << 10) | (d >>> 22)) + a | 0;
    c = (c + (a ^ (d | ~b)) + -1051523 + w10) | 0; c = ((c << 15) | (c >>> 17)) + d | 0;
    b = (b + (d ^ (c | ~a)) + -2054922799 + w1) | 0; b = ((b << 21) | (b >>> 11)) + c | 0;
    a = (a + (c ^ (b | ~d)) + 1873313359 + w8) | 0; a = ((a << 6) | (a >>> 26)) + b | 0;
    d = (d + (b ^ (a | ~c)) + -30611744 + w15) | 0; d = ((d << 10) | (d >>> 22)) + a | 0;
    c = (c + (a ^ (d | ~b)) + -1560198380 + w6) | 0; c = ((c << 15) | (c >>> 17)) + d | 0;
    b = (b + (d ^ (c | ~a)) + 1309151649 + w13) | 0; b = ((b << 21) | (b >>> 11)) + c | 0;
    a = (a + (c ^ (b | ~d)) + -145523070 + w4) | 0; a = ((a << 6) | (a >>> 26)) + b | 0;
    d = (d + (b ^ (a | ~c)) + -1120210379 + w11) | 0; d = ((d << 10) | (d >>> 22)) + a | 0;
    c = (c + (a ^ (d | ~b)) + 718787259 + w2) | 0; c = ((c << 15) | (c >>> 17)) + d | 0;
    b = (b + (d ^ (c | ~a)) + -343485551 + w9) | 0; b = ((b << 21) | (b >>> 11)) + c | 0;

    a0 = (a0 + a) | 0; b0 = (b0 + b) | 0; c0 = (c0 + c) | 0; d0 = (d0 + d) | 0;
  }
  s[0] = a0; s[1] = b0; s[2] = c0; s[3] = d0;
}

export class Md5 {
  constructor() {
    this.state = new Int32Array([0x67452301, 0xefcdab89 | 0, 0x98badcfe | 0, 0x10325476]);
    this.block = new Int32Array(16);  // scratch: one block's words
    this.blockBytes = new Uint8Array(this.block.buffer);
    this.tail = new Uint8Array(64);  // bytes fed that do not yet fill a block
    this.tailLength = 0;
    this.length = 0;  // bytes fed so far
  }

  // One block of the 64 bytes b[o] ... b[o + 63], through the scratch block.
  copiedBlock(b, o) {
    if (LITTLE_ENDIAN) {
      this.blockBytes.set(b.subarray(o, o + 64));
    } else {
      for (let j = 0; j < 16; j++, o += 4) this.block[j] = b[o] | (b[o + 1] << 8) | (b[o + 2] << 16) | (b[o + 3] << 24);
    }
    blocks(this.state, this.block, 0, 16);
  }

  // Feeds the bytes of a Uint8Array.
  update(bytes) {
    let i = 0;
    const n = bytes.length;
    this.length += n;
    if (this.tailLength > 0) {
      const take = Math.min(64 - this.tailLength, n);
      this.tail.set(bytes.subarray(0, take), this.tailLength);
      this.tailLength += take;
      i = take;
      if (this.tailLength < 64) return this;
      this.copiedBlock(this.tail, 0);
      this.tailLength = 0;
    }
    const whole = (n - i) >>> 6;
    if (whole > 0) {
      if (LITTLE_ENDIAN && ((bytes.byteOffset + i) & 3) === 0) {
        const w = new Int32Array(bytes.buffer, bytes.byteOffset + i, whole * 16);
        for (let o = 0; o < w.length; o += WORDS_A_CALL) {
          blocks(this.state, w, o, Math.min(w.length, o + WORDS_A_CALL));
        }
      } else {
        for (let k = 0; k < whole; k++) this.copiedBlock(bytes, i + 64 * k);
      }
      i += 64 * whole;
    }
    this.tail.set(bytes.subarray(i), 0);
    this.tailLength = n - i;
    return this;
  }

  // The digest of everything fed; the object is spent afterwards.
  hex() {
    const bits = this.length * 8;
    const pad = new Uint8Array(((this.tailLength < 56 ? 56 : 120) - this.tailLength) + 8);
    pad[0] = 0x80;
    const lo = bits >>> 0, hi = Math.floor(bits / 4294967296) >>> 0;
    const p = pad.length - 8;
    for (let j = 0; j < 4; j++) { pad[p + j] = (lo >>> (8 * j)) & 255; pad[p + 4 + j] = (hi >>> (8 * j)) & 255; }
    this.update(pad);
    let out = '';
    for (let k = 0; k < 4; k++) {
      const v = this.state[k];
      for (let j = 0; j < 4; j++) out += ((v >>> (8 * j)) & 255).toString(16).padStart(2, '0');
    }
    return out;
  }
}
