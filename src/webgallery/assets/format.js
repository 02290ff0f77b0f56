// Texts shown for sizes, dates, months and durations.

const MONTHS = ['January', 'February', 'March', 'April', 'May', 'June', 'July', 'August', 'September',
  'October', 'November', 'December'];

export function monthName(key) {
  const m = /^(\d{4})-(\d{2})$/.exec(key || '');
  if (!m) return 'Unknown date';
  return `${MONTHS[Number(m[2]) - 1] || m[2]} ${m[1]}`;
}

export function monthOf(time) {
  return /^\d{4}-\d{2}/.test(time || '') ? time.slice(0, 7) : '';
}

// The first and last day of a month "YYYY-MM".
export function monthRange(key) {
  const [y, m] = key.split('-').map(Number);
  const last = new Date(Date.UTC(y, m, 0)).getUTCDate();
  return { from: `${key}-01`, to: `${key}-${String(last).padStart(2, '0')}` };
}

// As vlctl writes sizes: "999 B", then binary units with one decimal
// ("1.0 KiB", "12.3 MiB").
export function size(bytes) {
  if (!(bytes >= 0)) return '';
  if (bytes < 1024) return `${bytes} B`;
  const units = ['KiB', 'MiB', 'GiB', 'TiB', 'PiB'];
  let v = bytes;
  let i = -1;
  while (v >= 1024 && i < units.length - 1) {
    v /= 1024;
    i += 1;
  }
  // One decimal, an exact half to the even tenth, as C's printf rounds.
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

export function duration(seconds) {
  if (!isFinite(seconds) || seconds < 0) return '';
  const s = Math.round(seconds);
  if (s < 60) return `${s} s`;
  const m = Math.floor(s / 60);
  if (m < 60) return `${m} min ${s % 60} s`;
  return `${Math.floor(m / 60)} h ${m % 60} min`;
}

export function plural(n, word, shown = String) {
  return `${shown(n)} ${word}${n === 1 ? '' : 's'}`;
}

// 1204 as "1,204".
export function grouped(n) {
  return Number(n).toLocaleString('en-US');
}
