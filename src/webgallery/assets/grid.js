// The timeline's justified grid: months, days within them, and rows of
// cells at each picture's own proportions that fill the grid's width to the
// pixel (a day's last row keeps the target height and stops short). The
// target row height follows the window; a change of width lays every row
// out again. Cells are made by the caller; this module only places them.
import { monthName, monthOf } from './format.js';

const GAP = 4;
// A day's header with its margins, in px (gallery.css).
const DAY_HEADER = 34;
// A cell with no thumbnail (sound, a thumbnail not made) is this wide for its height.
const PLAIN_ASPECT = 1;
// Panoramas and slivers are kept within these proportions, so that one
// picture does not take a row alone at a sliver's height.
const MIN_ASPECT = 0.4;
const MAX_ASPECT = 3;

const WEEKDAYS = ['Sunday', 'Monday', 'Tuesday', 'Wednesday', 'Thursday', 'Friday', 'Saturday'];
const MONTHS = ['January', 'February', 'March', 'April', 'May', 'June', 'July', 'August', 'September',
  'October', 'November', 'December'];

// A card's width for its height, from its thumbnail's pixels.
export function aspectOf(card) {
  if (!card.thumb || !card.thumbExists || !(card.width > 0) || !(card.height > 0)) return PLAIN_ASPECT;
  return Math.min(MAX_ASPECT, Math.max(MIN_ASPECT, card.width / card.height));
}

// The icon of a file that has no thumbnail to show, by its kind.
export function iconOf(card) {
  return { video: '/video.svg', audio: '/audio.svg' }[card.media] || '/file.svg';
}

// The rows' target height for a window: about four rows a screen, fewer and
// smaller on a phone.
export function targetHeight(width, height) {
  if (width <= 700) return Math.round(Math.max(90, Math.min(150, width / 3)));
  return Math.round(Math.max(120, Math.min(280, height / 4.2)));
}

// Places cells of the `aspects` (width / height) in rows of `width` px with
// `gap` px between cells. Returns [{ w, h }] by cell: every row but the last
// is exactly `width` wide in whole pixels; the last keeps `target` height.
// A row ends where its height comes nearest the target.
export function justify(aspects, width, target, gap = GAP) {
  const out = [];
  let row = [];
  let sum = 0;
  const fill = (items, total) => {
    const inner = width - gap * (items.length - 1);
    const h = inner / total;
    let x = 0;
    let at = 0;
    for (const a of items) {
      x += a * h;
      const end = Math.round(x);
      out.push({ w: Math.max(1, end - at), h: Math.max(1, Math.round(h)) });
      at = end;
    }
  };
  const heightOf = (total, n) => (width - gap * (n - 1)) / total;
  for (let i = 0; i < aspects.length; i += 1) {
    const a = aspects[i];
    const h = heightOf(sum + a, row.length + 1);
    if (h > target || row.length === 0) {
      row.push(a);
      sum += a;
      if (h <= target) {
        fill(row, sum);
        row = [];
        sum = 0;
      }
      continue;
    }
    // With `a` the row would be lower than the target, without it higher:
    // the nearer one, by ratio.
    const without = heightOf(sum, row.length);
    if (without / target < target / h) {
      fill(row, sum);
      row = [a];
      sum = a;
      if (heightOf(a, 1) <= target) {
        fill(row, sum);
        row = [];
        sum = 0;
      }
    } else {
      row.push(a);
      fill(row, sum + a);
      row = [];
      sum = 0;
    }
  }
  for (const a of row) out.push({ w: Math.max(1, Math.floor(a * target)), h: target });
  return out;
}

// About how high `count` cells of a month stand at `width` and the target
// row height, day headers included: the placeholder of a month not loaded.
// Loaded, the month takes its own height, and the page keeps its place.
export function estimateHeight(count, width, target) {
  if (!(count > 0) || !(width > 0)) return 0;
  const perRow = Math.max(1, width / (target * 1.3 + GAP));
  const days = Math.min(count, 28, Math.max(1, Math.ceil(count / 8)));
  const rows = Math.max(days, Math.ceil(count / perRow) + Math.floor(days / 2));
  return Math.round(days * DAY_HEADER + rows * (target + GAP));
}

function dayKey(time) {
  return /^\d{4}-\d{2}-\d{2}/.test(time || '') ? time.slice(0, 10) : '';
}

// "Sunday 14 May 2023"
export function dayName(key) {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(key);
  if (!m) return 'Unknown date';
  const d = new Date(Date.UTC(Number(m[1]), Number(m[2]) - 1, Number(m[3])));
  return `${WEEKDAYS[d.getUTCDay()]} ${Number(m[3])} ${MONTHS[Number(m[2]) - 1]} ${m[1]}`;
}

export class JustifiedGrid {
  // `box` is the element the months go into.
  constructor(box) {
    this.box = box;
    this.width = 0;
    this.target = 0;
    this.days = [];  // { ul, aspects: [], cells: [] }
    this.last = new WeakMap();  // by part: the day cells were last added to
    this.sections = 0;
    new ResizeObserver(() => this.measure()).observe(box);
    window.addEventListener('resize', () => this.measure());
  }

  clear() {
    this.box.replaceChildren();
    this.days = [];
    this.last = new WeakMap();
  }

  // Forgets the days within `part` (an element inside the box) and removes them.
  drop(part) {
    this.days = this.days.filter((d) => !part.contains(d.ul));
    this.last.delete(part);
    for (const el of [...part.querySelectorAll(':scope > .day, :scope > .month')]) el.remove();
  }

  // Adds `cell` (an <li>) for `card` after the cells already there in `part`:
  // the box itself, or a month section of the caller's (data-month set),
  // whose days go before its `.rest` placeholder when it has one.
  add(card, cell, part = this.box) {
    const day = this.dayFor(card.time, part);
    const aspect = aspectOf(card);
    cell.dataset.aspect = aspect.toFixed(4);
    day.aspects.push(aspect);
    day.cells.push(cell);
    day.ul.append(cell);
    day.dirty = true;
  }

  // Lays out the days that changed since the last call.
  flush() {
    if (!this.width) this.measure(false);
    for (const day of this.days) {
      if (day.dirty) this.place(day);
    }
  }

  // Reads the width and the window; lays everything out again when either changed.
  measure(all = true) {
    const width = Math.floor(this.box.getBoundingClientRect().width);
    const target = targetHeight(window.innerWidth, window.innerHeight);
    if (width <= 0 || (width === this.width && target === this.target)) return;
    this.width = width;
    this.target = target;
    for (const day of this.days) {
      if (all) this.place(day);
      else day.dirty = true;
    }
  }

  place(day) {
    day.dirty = false;
    const sizes = justify(day.aspects, this.width, this.target, GAP);
    for (let i = 0; i < sizes.length; i += 1) {
      const s = day.cells[i].style;
      s.width = `${sizes[i].w}px`;
      s.height = `${sizes[i].h}px`;
    }
  }

  dayFor(time, part) {
    const month = monthOf(time);
    const key = dayKey(time);
    const last = this.last.get(part);
    if (last && last.key === key && last.month === month) return last;
    const own = part !== this.box && part.dataset.month === month;
    let section = own ? part : part.lastElementChild;
    if (!section || section.dataset.month !== month) {
      section = document.createElement('section');
      section.className = 'month';
      section.dataset.month = month;
      const h = document.createElement('h2');
      this.sections += 1;
      h.id = `month-${month || 'unknown'}-${this.sections}`;
      h.textContent = monthName(month);
      section.append(h);
      part.append(section);
    }
    const div = document.createElement('section');
    div.className = 'day';
    div.dataset.day = key;
    const h = document.createElement('h3');
    this.sections += 1;
    h.id = `day-${key || 'unknown'}-${this.sections}`;
    h.textContent = key ? dayName(key) : 'Unknown date';
    const ul = document.createElement('ul');
    ul.className = 'cells';
    ul.setAttribute('aria-labelledby', h.id);
    div.append(h, ul);
    const rest = section.lastElementChild;
    section.insertBefore(div, rest && rest.classList.contains('rest') ? rest : null);
    const day = { key, month, ul, aspects: [], cells: [], dirty: true };
    this.days.push(day);
    this.last.set(part, day);
    return day;
  }
}
