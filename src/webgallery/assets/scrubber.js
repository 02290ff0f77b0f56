// The scrubber along the timeline's right edge: the years and months of the
// timeline, each month given room by its share of the files (and a little
// more, so that a month of one photo can still be hit). A click or a drag
// jumps to the month under the pointer; as a slider it takes the arrow keys
// (a month), Page Up and Page Down (a year), Home and End. While a drag goes
// on the page follows it, but nothing is read until it ends (`hold`).
import { monthName } from './format.js';

// The least room of a month, as a share of an average month's.
const LEAST = 0.25;
// The least distance between two year labels, in px.
const YEAR_GAP = 18;

export class Scrubber {
  // `el` is the slider; `jump(key)` shows a month; `hold(on)` marks a drag.
  constructor(el, { jump, hold }) {
    this.el = el;
    this.jump = jump;
    this.hold = hold;
    this.months = [];  // { key, count, top, bottom } as shares of the height, newest first
    this.index = -1;
    this.dragging = false;
    this.quietUntil = 0;
    this.track = document.createElement('div');
    this.track.className = 'track';
    this.thumb = document.createElement('div');
    this.thumb.className = 'thumb';
    this.bubble = document.createElement('div');
    this.bubble.className = 'bubble';
    this.bubble.setAttribute('aria-hidden', 'true');
    el.append(this.track, this.thumb, this.bubble);
    el.addEventListener('pointerdown', (ev) => this.down(ev));
    el.addEventListener('pointermove', (ev) => this.move(ev));
    el.addEventListener('pointerup', (ev) => this.up(ev));
    el.addEventListener('pointercancel', (ev) => this.up(ev));
    el.addEventListener('pointerleave', () => { if (!this.dragging) this.el.classList.remove('hover'); });
    el.addEventListener('keydown', (ev) => this.key(ev));
    new ResizeObserver(() => this.drawYears()).observe(el);
  }

  // Shows the months ([{ key, count }], newest first); none hides the scrubber.
  show(months) {
    const list = months.filter((m) => m.key !== null);
    this.el.hidden = list.length < 2;
    document.body.classList.toggle('has-scrubber', !this.el.hidden);
    const total = list.reduce((n, m) => n + m.count, 0);
    const least = list.length ? (total / list.length) * LEAST : 0;
    const room = list.reduce((n, m) => n + Math.max(m.count, least), 0) || 1;
    let at = 0;
    this.months = list.map((m) => {
      const top = at / room;
      at += Math.max(m.count, least);
      return { key: m.key, count: m.count, top, bottom: at / room };
    });
    this.el.setAttribute('aria-valuemin', '0');
    this.el.setAttribute('aria-valuemax', String(Math.max(0, this.months.length - 1)));
    this.index = -1;
    this.drawYears();
    this.mark(this.months.length ? this.months[0].key : null);
  }

  // The year labels and month ticks, the labels no closer than YEAR_GAP.
  drawYears() {
    const height = this.el.clientHeight;
    const items = [];
    let lastYear = null;
    let lastAt = -Infinity;
    for (const m of this.months) {
      const year = m.key ? m.key.slice(0, 4) : '?';
      const tick = document.createElement('span');
      tick.className = 'tick';
      tick.style.top = `${(m.top * 100).toFixed(3)}%`;
      items.push(tick);
      if (year === lastYear) continue;
      lastYear = year;
      const y = m.top * height;
      if (y - lastAt < YEAR_GAP) continue;
      lastAt = y;
      const label = document.createElement('span');
      label.className = 'year';
      label.textContent = m.key ? year : 'Undated';
      label.style.top = `${(m.top * 100).toFixed(3)}%`;
      items.push(label);
    }
    this.track.replaceChildren(...items);
  }

  // Marks `key` as the month in view, as the page's scrolling found it: a
  // moment after a jump, its own choice stands (at the timeline's end the
  // last months cannot reach the top of the view).
  follow(key) {
    if (!this.dragging && performance.now() >= this.quietUntil) this.mark(key);
  }

  mark(key) {
    const i = this.months.findIndex((m) => m.key === key);
    if (i < 0 || i === this.index) return;
    this.index = i;
    const m = this.months[i];
    this.el.setAttribute('aria-valuenow', String(i));
    this.el.setAttribute('aria-valuetext', monthName(m.key));
    this.thumb.style.top = `${(m.top * 100).toFixed(3)}%`;
    if (this.dragging || this.el.matches(':focus-visible')) this.say(i, m.top);
  }

  // The bubble with month i's name at share `y` of the height.
  say(i, y) {
    this.bubble.textContent = monthName(this.months[i].key);
    this.bubble.style.top = `${(y * 100).toFixed(3)}%`;
  }

  at(ev) {
    const r = this.el.getBoundingClientRect();
    const y = Math.min(1, Math.max(0, (ev.clientY - r.top) / Math.max(1, r.height)));
    let i = this.months.findIndex((m) => y < m.bottom);
    if (i < 0) i = this.months.length - 1;
    return { i, y };
  }

  go(i) {
    if (i < 0 || i >= this.months.length) return;
    this.quietUntil = performance.now() + 800;
    this.jump(this.months[i].key);
    this.mark(this.months[i].key);
  }

  down(ev) {
    if (ev.button !== 0 || !this.months.length) return;
    ev.preventDefault();
    this.el.focus({ preventScroll: true });
    this.el.setPointerCapture(ev.pointerId);
    this.dragging = true;
    this.el.classList.add('dragging');
    this.hold(true);
    const { i, y } = this.at(ev);
    this.say(i, y);
    this.go(i);
  }

  move(ev) {
    if (!this.months.length) return;
    const { i, y } = this.at(ev);
    this.el.classList.add('hover');
    this.say(i, y);
    if (this.dragging && i !== this.index) this.go(i);
  }

  up(ev) {
    if (!this.dragging) return;
    this.dragging = false;
    this.el.classList.remove('dragging', 'hover');
    if (this.el.hasPointerCapture(ev.pointerId)) this.el.releasePointerCapture(ev.pointerId);
    this.hold(false);
  }

  key(ev) {
    const n = this.months.length;
    if (!n) return;
    const i = Math.max(0, this.index);
    const year = (k) => (this.months[k].key || '').slice(0, 4);
    let to = null;
    if (ev.key === 'ArrowDown' || ev.key === 'ArrowRight') to = i + 1;
    else if (ev.key === 'ArrowUp' || ev.key === 'ArrowLeft') to = i - 1;
    else if (ev.key === 'Home') to = 0;
    else if (ev.key === 'End') to = n - 1;
    else if (ev.key === 'PageDown') {
      // The newest month of the year before.
      to = i;
      while (to < n - 1 && year(to) === year(i)) to += 1;
    } else if (ev.key === 'PageUp') {
      // The newest month of this year, or of the next one from there.
      to = i;
      const from = to > 0 && year(to - 1) !== year(i) ? to - 1 : to;
      to = from;
      while (to > 0 && year(to - 1) === year(from)) to -= 1;
    } else {
      return;
    }
    ev.preventDefault();
    to = Math.min(n - 1, Math.max(0, to));
    this.go(to);
    this.say(to, this.months[to].top);
  }
}
