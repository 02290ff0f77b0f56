// The viewer's details of what the camera recorded: make and model, lens,
// exposure, pixel size, orientation, the place with a link to the map, and a
// video's length. Asked for when a file is shown; every value is the file's
// own text, so it goes in as text (textContent), with control characters and
// direction overrides shown as escapes.
import { ApiError, get } from './api.js';

const $ = (id) => document.getElementById(id);

// Where the map opens: only this site, in a new tab, and only when clicked.
const MAP_SITE = 'https://www.openstreetmap.org/';

// `s` with control characters ("\n", "\t", "\x1b"), the invisible direction
// marks and overrides ("\u202e") and the backslash ("\\") written as escapes,
// as vlctl writes them.
export function visible(s) {
  return String(s).replace(/[\\\u0000-\u001f\u007f-\u009f\u061c\u200e\u200f\u202a-\u202e\u2066-\u2069]/g, (c) => {
    if (c === '\\') return '\\\\';
    if (c === '\n') return '\\n';
    if (c === '\t') return '\\t';
    if (c === '\r') return '\\r';
    const code = c.charCodeAt(0);
    return code < 0x100 ? `\\x${code.toString(16).padStart(2, '0')}` : `\\u${code.toString(16).padStart(4, '0')}`;
  });
}

export class CameraDetails {
  constructor() {
    this.list = $('viewer-camera');
    this.status = $('viewer-camera-status');
    this.wanted = 0;
  }

  // Empties the details: the file `id` is on its way.
  clear(id) {
    this.wanted = id;
    this.list.replaceChildren();
    this.status.textContent = id ? 'Reading the camera details…' : '';
  }

  // Reads and shows the details of the file `id`; `place` is the viewer's
  // Place cell, which gets the place as the file records it.
  async show(id, place) {
    this.clear(id);
    let m;
    try {
      m = await get(`/api/files/${id}/metadata`);
    } catch (e) {
      if (this.wanted === id) this.status.textContent = e instanceof ApiError ? e.message : 'The details could not be read.';
      return;
    }
    if (this.wanted !== id) return;  // stepped on meanwhile
    if (!m.read) {
      this.status.textContent = m.why ? visible(m.why) : 'The details could not be read.';
      return;
    }
    const rows = [];
    const camera = [m.make, m.model].filter((t) => t).join(' ');
    if (camera) rows.push(['Camera', camera]);
    if (m.lens) rows.push(['Lens', m.lens]);
    if (m.exposure) rows.push(['Exposure', m.exposure]);
    if (m.aperture) rows.push(['Aperture', m.aperture]);
    if (m.iso) rows.push(['ISO', m.iso]);
    if (m.focalLength) rows.push(['Focal length', m.focalLength]);
    if (m.length) rows.push(['Length', m.length]);
    if (m.pixelSize) rows.push(['Pixels', m.pixelSize]);
    if (m.orientationText) rows.push(['Orientation', m.orientationText]);
    const recorded = rows.length;
    // Where the catalogue's date came from: "photo", "container" or "file time".
    if (m.dateSource) rows.push(['Date from', m.dateSource]);
    for (const [name, value] of rows) {
      const dt = document.createElement('dt');
      dt.textContent = name;
      const dd = document.createElement('dd');
      dd.textContent = visible(value);
      this.list.append(dt, dd);
    }
    this.status.textContent = recorded ? '' : 'The file records no camera details.';
    if (m.place && typeof m.place.link === 'string' && m.place.link.startsWith(MAP_SITE)) {
      const a = document.createElement('a');
      a.href = m.place.link;
      a.textContent = visible(m.place.text);
      a.target = '_blank';
      a.rel = 'noopener noreferrer';
      a.title = 'Show the place on OpenStreetMap (opens openstreetmap.org)';
      place.replaceChildren(a);
    }
  }
}
