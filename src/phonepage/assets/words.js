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

export function bytesText(n) {
  if (n < 1000) return `${n} bytes`;
  if (n < 1e6) return `${(n / 1e3).toFixed(1)} kB`;
  if (n < 1e9) return `${(n / 1e6).toFixed(1)} MB`;
  return `${(n / 1e9).toFixed(2)} GB`;
}

export function rateText(bytesPerSecond) {
  return `${bytesText(Math.round(bytesPerSecond))}/s`;
}
