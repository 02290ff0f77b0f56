// The timeline as the page holds it. With the overview's months it is a
// section a month, each sized from its count until its cards are read:
// that happens when the month comes near the view and stays there a moment,
// so a drag of the scrubber or a long scroll past it reads nothing. A month
// is read with from= and to= (its first and last day), a page at a time by
// the keyset cursor, each page when the month's unread rest comes near the
// view. Reading or dropping a month above the view keeps what is in view
// where it is. At most MAX_CARDS cards are held: past that, the months
// farthest from the view go back to placeholders of their own height.
//
// A listing the overview has no months for (a label, a search, the bin) is
// one part, read a page at a time as its end comes into view.
import { filesQuery, get } from './api.js';
import { monthName, monthRange } from './format.js';
import { estimateHeight } from './grid.js';

// A listing's page; a month's first page is one too (a few screens, what a
// jump shows first), its later ones are larger.
const PAGE = 120;
const MONTH_PAGE = 500;
// About 25 screens of cards at the desktop's row height.
export const MAX_CARDS = 3000;
// How far above and below the view, in px, a month counts as near.
const NEAR = 600;
// How long the page stays still before the months near the view are read.
const SETTLE_MS = 120;
// The cursor before every dated time: the files whose time is not a date.
const UNDATED = { ct: '0', cid: 2147483647 };

function isMonth(key) {
  return /^\d{4}-\d{2}$/.test(key || '');
}

export class Timeline {
  // `box` holds the parts; `grid` places the cells; `cellFor(card)` makes
  // one; `changed()` follows cards coming or going; `failed(e)` a read that
  // failed; `header()` is how many px at the top of the window the header
  // covers.
  constructor({ box, grid, cellFor, changed, failed, header }) {
    this.box = box;
    this.grid = grid;
    this.cellFor = cellFor;
    this.changed = changed;
    this.failed = failed;
    this.header = header;
    this.parts = [];
    this.generation = 0;
    this.loaded = 0;     // cards held
    this.requests = 0;   // listing pages asked for since the last show
    this.holding = false;
    this.timer = null;
    this.byMonth = false;
    window.addEventListener('scroll', () => this.schedule(), { passive: true });
    window.addEventListener('resize', () => requestAnimationFrame(() => this.resized()));
  }

  reset() {
    this.generation += 1;
    for (const p of this.parts) p.live = false;
    this.parts = [];
    this.loaded = 0;
    this.requests = 0;
    this.grid.clear();
    clearTimeout(this.timer);
  }

  // The timeline of every file by the overview's `months` ([{ month, count }],
  // newest first); files whose time is not a date come last, as one part.
  showMonths(months, filter) {
    this.reset();
    this.byMonth = true;
    this.grid.measure(false);
    let undated = 0;
    for (const m of months) {
      if (!(m.count > 0)) continue;
      if (!isMonth(m.month)) {
        undated += m.count;
        continue;
      }
      this.parts.push(this.monthPart(m.month, m.count, { ...filter, ...monthRange(m.month) }, null));
    }
    if (undated > 0) this.parts.push(this.monthPart('', undated, { ...filter, from: '', to: '' }, UNDATED));
    this.box.replaceChildren(...this.parts.map((p) => p.el));
    for (const p of this.parts) this.sizeRest(p);
    this.settle();
  }

  // The listing of `filter`, read from its newest file on.
  showPages(filter) {
    this.reset();
    this.byMonth = false;
    const el = document.createElement('div');
    el.className = 'part';
    const rest = document.createElement('div');
    rest.className = 'rest more';
    rest.setAttribute('aria-hidden', 'true');
    this.parts.push(this.part({ key: null, count: null, filter, start: null, el, rest }));
    this.box.replaceChildren(el, rest);
    this.settle();
  }

  part(fields) {
    return { ...fields, next: fields.start, cards: [], done: false, loading: null, failed: false, live: true };
  }

  monthPart(key, count, filter, start) {
    const el = document.createElement('section');
    el.className = 'month';
    el.dataset.month = key;
    el.id = `month-${key || 'undated'}`;
    const h = document.createElement('h2');
    h.textContent = monthName(key);
    const rest = document.createElement('div');
    rest.className = 'rest';
    rest.setAttribute('aria-hidden', 'true');
    el.append(h, rest);
    return this.part({ key, count, filter, start, el, rest });
  }

  // Every file's count is known and the parts are months.
  get total() {
    return this.byMonth ? this.parts.reduce((n, p) => n + p.count, 0) : null;
  }

  get done() {
    return this.parts.every((p) => p.done);
  }

  months() {
    return this.byMonth ? this.parts.map((p) => ({ key: p.key, count: p.count })) : [];
  }

  // The unread rest of a part: the estimate of its cards still to come.
  sizeRest(p) {
    let h = 0;
    if (!p.done) {
      if (p.count === null) h = 40;
      else h = Math.max(40, estimateHeight(p.count - p.cards.length, this.grid.width, this.grid.target));
    }
    p.rest.style.height = `${h}px`;
  }

  // Runs `change`, then scrolls by however much it moved the first part
  // that reaches below the header, so that what is in view stays put.
  keep(change) {
    const line = this.header() + 1;
    let anchor = null;
    let top = 0;
    for (const p of this.parts) {
      const r = p.el.getBoundingClientRect();
      if (r.bottom > line) {
        anchor = p.el;
        top = r.top;
        break;
      }
    }
    change();
    if (!anchor) return;
    const moved = anchor.getBoundingClientRect().top - top;
    if (Math.abs(moved) >= 0.5) window.scrollBy(0, moved);
  }

  // The month at the top of the view, under the header.
  current() {
    const line = this.header() + 1;
    for (const p of this.parts) {
      if (p.el.getBoundingClientRect().bottom > line) return p.key;
    }
    return this.parts.length ? this.parts[this.parts.length - 1].key : null;
  }

  // Scrolls so that month `key` starts right under the header; its cards
  // are read once the page has stayed there a moment.
  jump(key) {
    const p = this.parts.find((x) => x.key === key);
    if (!p) return;
    const y = p.el.getBoundingClientRect().top + window.scrollY - this.header();
    window.scrollTo(0, Math.max(0, Math.round(y)));
    this.schedule();
  }

  // While held (a drag of the scrubber), nothing is read.
  hold(on) {
    this.holding = on;
    if (!on) this.schedule();
  }

  schedule() {
    clearTimeout(this.timer);
    this.timer = setTimeout(() => this.settle(), SETTLE_MS);
  }

  near(el) {
    const r = el.getBoundingClientRect();
    return r.height > 0 && r.bottom > -NEAR && r.top < window.innerHeight + NEAR;
  }

  // Reads the next page of each part whose unread rest is near the view.
  settle() {
    if (this.holding) return;
    for (const p of this.parts) {
      if (!p.done && !p.loading && !p.failed && this.near(p.rest)) this.loadNext(p);
    }
  }

  resized() {
    this.grid.measure();
    this.keep(() => {
      for (const p of this.parts) this.sizeRest(p);
    });
    this.schedule();
  }

  // Reads part `p`'s next page; the same promise while one is on its way.
  loadNext(p) {
    if (p.loading) return p.loading;
    if (p.done || p.failed || !p.live) return Promise.resolve();
    const generation = this.generation;
    const limit = p.key === null || p.cards.length === 0 ? PAGE : MONTH_PAGE;
    this.requests += 1;
    p.loading = get(filesQuery(p.filter, p.next, limit)).then((page) => {
      if (generation !== this.generation || !p.live) return;
      this.keep(() => {
        for (const card of page.files) {
          card.part = p;
          p.cards.push(card);
          this.grid.add(card, this.cellFor(card), p.el);
        }
        this.grid.flush();
        p.next = page.next;
        p.done = !page.next;
        this.sizeRest(p);
      });
      this.loaded += page.files.length;
      this.trim();
      this.changed();
    }, (e) => {
      if (generation !== this.generation) return;
      p.failed = true;
      this.failed(e);
    }).finally(() => {
      p.loading = null;
      if (generation === this.generation) this.schedule();
    });
    return p.loading;
  }

  // Drops the months farthest from the view while more than MAX_CARDS are held.
  trim() {
    if (!this.byMonth || this.loaded <= MAX_CARDS) return;
    const middle = window.innerHeight / 2;
    const far = this.parts.filter((p) => p.cards.length > 0 && !p.loading && !this.near(p.el)).map((p) => {
      const r = p.el.getBoundingClientRect();
      return { p, distance: Math.min(Math.abs(r.top - middle), Math.abs(r.bottom - middle)) };
    }).sort((a, b) => b.distance - a.distance);
    for (const { p } of far) {
      if (this.loaded <= MAX_CARDS) break;
      this.drop(p);
    }
  }

  // Part `p` back to a placeholder of the height its cards took.
  drop(p) {
    this.keep(() => {
      const before = p.el.getBoundingClientRect().height;
      this.grid.drop(p.el);
      p.rest.style.height = '0px';
      const after = p.el.getBoundingClientRect().height;
      p.rest.style.height = `${Math.max(0, before - after)}px`;
    });
    this.loaded -= p.cards.length;
    for (const card of p.cards) card.part = null;
    p.cards = [];
    p.next = p.start;
    p.done = false;
  }

  // Reads `p` until `enough()` or its end; false when the timeline changed meanwhile.
  async readUntil(p, enough) {
    while (p.live && !enough() && !p.done && !p.failed) await this.loadNext(p);
    return p.live;
  }

  // The file `delta` (1 or -1) from `card` in the timeline's order, read
  // when it is not held; null at either end.
  async neighbour(card, delta) {
    let p = card.part;
    if (!p) p = this.parts.find((x) => x.cards.some((c) => c.id === card.id));
    if (!p) {
      // Its month was dropped: read again up to the card.
      p = this.parts.find((x) => x.key === (card.time || '').slice(0, 7)) || null;
      if (!p || !(await this.readUntil(p, () => p.cards.some((c) => c.id === card.id)))) return null;
    }
    const at = () => p.cards.findIndex((c) => c.id === card.id);
    if (at() < 0) return null;
    if (delta > 0 && !(await this.readUntil(p, () => at() + 1 < p.cards.length))) return null;
    const i = at() + delta;
    if (i >= 0 && i < p.cards.length) return p.cards[i];
    for (let k = this.parts.indexOf(p) + delta; k >= 0 && k < this.parts.length; k += delta) {
      const q = this.parts[k];
      // Forward, the next month's first card; back, the last of the month before, read whole.
      if (!(await this.readUntil(q, () => delta > 0 && q.cards.length > 0))) return null;
      if (q.cards.length) return delta > 0 ? q.cards[0] : q.cards[q.cards.length - 1];
    }
    return null;
  }

  // True when nothing comes before `card`.
  first(card) {
    const i = this.parts.findIndex((p) => p.cards.length > 0 || !p.done);
    return i >= 0 && this.parts[i].cards[0] === card;
  }
}
