// The phone API's result codes, as a person reads them, and sizes and rates.

export const WRONG_CODE = 'this code is no longer valid; show a new one with vlctl pair or the gallery';
export const ALREADY_THERE = 'already on the computer';
export const NOT_PAIRED = 'this phone is no longer paired with the computer; pair it again';

const RESULTS = {
  3: WRONG_CODE,
  4: NOT_PAIRED,
  15: ALREADY_THERE,
  17: 'the computer could not store this file (it arrived damaged, or the catalogue could not record it)',
  50: "the computer could not make this phone's label in its catalogue",
  51: "the computer could not make this phone's folder",
  52: 'the computer could not create the file',
  53: 'the computer did not understand the page',
  54: 'this page was paired with another computer; pair it again',
};

export function resultWords(code) {
  return RESULTS[code] || `the computer answered with code ${code}`;
}

// Sizes as the gallery and vlctl write them: "999 B", then binary units with
// one decimal ("1.0 KiB", "12.3 MiB"), an exact half to the even tenth.
export function bytesText(n) {
  if (!(n >= 0)) return '';
  if (n < 1024) return `${n} B`;
  const units = ['KiB', 'MiB', 'GiB', 'TiB', 'PiB'];
  let v = n;
  let i = -1;
  while (v >= 1024 && i < units.length - 1) {
    v /= 1024;
    i += 1;
  }
  // 1023.96 KiB would read "1024.0 KiB": it is the next unit's "1.0".
  if (v >= 1023.95 && i < units.length - 1) {
    v /= 1024;
    i += 1;
  }
  const t = v * 10;
  const f = Math.floor(t);
  const tenths = t - f > 0.5 || (t - f === 0.5 && f % 2 === 1) ? f + 1 : f;
  return `${Math.floor(tenths / 10)}.${tenths % 10} ${units[i]}`;
}

export function rateText(bytesPerSecond) {
  return `${bytesText(Math.round(bytesPerSecond))}/s`;
}
