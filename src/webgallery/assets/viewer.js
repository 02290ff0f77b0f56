// The viewer: one file at full size (a photo, or a video or sound with
// seeking), its date, size, place and labels, its title and note, and
// stepping with the arrow keys or the buttons.
import { ApiError, get, post } from './api.js';
import { size } from './format.js';
import { CameraDetails } from './camera.js';

const $ = (id) => document.getElementById(id);

export class Viewer {
  // `neighbour(card, delta)` gives the card 1 or -1 from `card` in the
  // timeline's order (read when need be; null at either end), `first(card)`
  // tells that none comes before it, `cellOf(card)` is the link of its cell,
  // `changed()` is called after an edit.
  constructor({ neighbour, first, cellOf, changed }) {
    this.neighbour = neighbour;
    this.first = first;
    this.cellOf = cellOf;
    this.changed = changed;
    this.card = null;
    this.current = null;
    this.dialog = $('viewer');
    this.camera = new CameraDetails();
    $('viewer-prev').addEventListener('click', () => this.step(-1));
    $('viewer-next').addEventListener('click', () => this.step(1));
    $('viewer-close').addEventListener('click', () => this.dialog.close());
    this.dialog.addEventListener('keydown', (ev) => {
      // Arrow keys step, except where they move a caret or a video's time.
      const t = ev.target;
      if (t && (t.tagName === 'INPUT' || t.tagName === 'TEXTAREA' || t.tagName === 'VIDEO' || t.tagName === 'AUDIO')) return;
      if (ev.key === 'ArrowRight') {
        ev.preventDefault();
        this.step(1);
      } else if (ev.key === 'ArrowLeft') {
        ev.preventDefault();
        this.step(-1);
      }
    });
    this.dialog.addEventListener('close', () => {
      $('viewer-stage').replaceChildren();  // stops a playing video
      const cell = this.card && this.cellOf(this.card);
      if (cell) cell.focus();
    });
    $('detail-form').addEventListener('submit', (ev) => {
      ev.preventDefault();
      this.saveDetail();
    });
  }

  async open(card) {
    if (!card) return;
    this.card = card;
    if (!this.dialog.open) {
      this.dialog.showModal();
      // The arrow keys step from the start, not the first text field.
      $('viewer-stage').focus();
    }
    await this.showFile(card);
  }

  // The months may not all be read, nor read in order: the timeline finds
  // the file before or after, reading its month when need be. A step asked
  // while one is on its way goes from where that one arrives.
  async step(delta) {
    const from = this.stepping || Promise.resolve(this.card);
    const to = from.then((card) => (card ? this.neighbour(card, delta).then((next) => next || card) : null));
    this.stepping = to;
    const card = await to;
    if (this.stepping !== to) return;
    this.stepping = null;
    if (card && card !== this.card) await this.open(card);
  }

  async showFile(card) {
    const stage = $('viewer-stage');
    // Until this file's record has come, the form belongs to no file: a Save
    // meanwhile must not write to the file shown before.
    this.current = null;
    this.setDetailForm(null);
    $('viewer-name').textContent = card.name;
    $('viewer-date').textContent = card.time || 'unknown';
    $('viewer-size').textContent = size(card.size);
    $('viewer-place').textContent = '';
    $('viewer-labels').textContent = '';
    this.camera.clear(card.id);
    $('detail-status').textContent = '';
    $('viewer-prev').disabled = this.first(card);
    let f;
    try {
      f = await get(`/api/files/${card.id}`);
    } catch (e) {
      stage.replaceChildren(this.fallback(card, e instanceof ApiError ? e.message : 'The file could not be read.'));
      return;
    }
    if (this.card !== card) return;  // stepped on meanwhile
    this.current = f;
    this.setDetailForm(f);
    $('viewer-place').textContent = f.place ? `${f.place.lat.toFixed(5)}, ${f.place.long.toFixed(5)}` : 'not recorded';
    $('viewer-labels').textContent = f.labels.length ? f.labels.map((l) => l.name).join(', ') : 'none';
    this.camera.show(card.id, $('viewer-place'));  // read from the file; fills in as it comes
    $('viewer-download').href = f.download;
    stage.replaceChildren(f.notFoundAt ? this.fallback(f, `Not found at ${f.notFoundAt}.`) : this.media(f, card));
  }

  media(f, card) {
    if (f.preview && (f.kind === 'image' || f.kind === 'download')) return this.photo(f);
    if (f.kind === 'image') {
      const img = document.createElement('img');
      img.src = f.original;
      img.alt = f.title || `Photo ${f.name}, ${f.time}`;
      img.addEventListener('error', () => img.replaceWith(this.fallback(f, 'The photo is missing on the disk.')), { once: true });
      return img;
    }
    if (f.kind === 'video' || f.kind === 'audio') {
      const el = document.createElement(f.kind);
      el.controls = true;
      el.preload = 'metadata';
      el.src = f.original;
      el.setAttribute('aria-label', `${f.kind === 'video' ? 'Video' : 'Sound'} ${f.name}`);
      if (f.thumb && f.thumbExists && f.kind === 'video') el.poster = f.thumb;
      // A format the browser cannot play shows its thumbnail and a download link.
      el.addEventListener('error', () => el.replaceWith(this.fallback(f, 'This browser cannot play this file.')), { once: true });
      return el;
    }
    return this.fallback(f, 'This file cannot be shown in the browser.');
  }

  // A photo through its preview: the file itself when the browser decodes
  // it, else a JPEG the service makes on the first view. When no picture
  // comes, the service's answer says why: a busy maker is asked again
  // shortly, anything else shows the thumbnail with the reason.
  photo(f) {
    const img = document.createElement('img');
    img.alt = f.title || `Photo ${f.name}, ${f.time}`;
    let tries = 0;
    const again = (seconds) => {
      tries += 1;
      setTimeout(() => { if (img.isConnected) img.src = `${f.preview}&try=${tries}`; }, seconds * 1000);
    };
    img.addEventListener('error', async () => {
      if (!img.isConnected || this.current !== f) return;
      let why = 'The photo could not be read.';
      try {
        const res = await fetch(f.preview, { credentials: 'same-origin' });
        if (res.ok) {
          // Made meanwhile: shown on the next try.
          if (tries < 3) return again(0);
          why = 'This browser cannot show this photo.';
        } else {
          const body = await res.json().catch(() => null);
          if (res.status === 503 && tries < 30) return again(Number(res.headers.get('Retry-After')) || 2);
          why = (body && body.Error) || `The server answered ${res.status}.`;
        }
      } catch (e) {
        // the line above stands
      }
      if (img.isConnected && this.current === f) img.replaceWith(this.fallback(f, why));
    });
    img.src = f.preview;
    return img;
  }

  fallback(f, why) {
    const box = document.createElement('div');
    box.className = 'fallback';
    const img = document.createElement('img');
    img.src = f.thumb ? (f.thumbExists ? f.thumb : '/missing.svg') : '/file.svg';
    img.alt = `Thumbnail of ${f.name}`;
    img.addEventListener('error', () => { img.src = '/missing.svg'; }, { once: true });
    const p = document.createElement('p');
    p.textContent = why + ' ';
    const a = document.createElement('a');
    a.href = f.download || `/api/files/${f.id}/original?download=1`;
    a.textContent = `Download ${f.name}`;
    a.setAttribute('download', '');
    p.append(a);
    box.append(img, p);
    return box;
  }

  // The title and note of `f`, or an empty form that cannot be saved.
  setDetailForm(f) {
    $('detail-title').value = f ? f.title || '' : '';
    $('detail-note').value = f ? f.note || '' : '';
    for (const el of $('detail-form').elements) el.disabled = !f;
  }

  async saveDetail() {
    const f = this.current;
    if (!f) return;
    try {
      await post(`/api/files/${f.id}/detail`, { title: $('detail-title').value, note: $('detail-note').value });
      if (this.current !== f) return;  // stepped on meanwhile
      f.title = $('detail-title').value.trim();
      f.note = $('detail-note').value.trim();
      $('detail-status').textContent = 'Saved.';
      this.changed();
    } catch (e) {
      if (this.current === f) $('detail-status').textContent = e instanceof ApiError ? e.message : 'Not saved.';
    }
  }
}
