// The dialogs: a question with an optional text field, the import with its
// progress and duplicate report, and pairing a phone.
import { ApiError, get, post } from './api.js';
import { duration, plural } from './format.js';

const $ = (id) => document.getElementById(id);

function errorText(e) {
  return e instanceof ApiError ? e.message : 'The gallery could not be reached.';
}

for (const b of document.querySelectorAll('.close-dialog')) {
  b.addEventListener('click', () => b.closest('dialog').close());
}

// Asks a question; resolves with the field's text (or '' without a field),
// or null when cancelled.
export function ask({ title, text = '', value = '', ok = 'OK', field = true, danger = false }) {
  const dialog = $('ask');
  $('ask-title').textContent = title;
  $('ask-text').textContent = text;
  $('ask-field').hidden = !field;
  $('ask-input').value = value;
  $('ask-ok').textContent = ok;
  $('ask-ok').classList.toggle('danger', danger);
  dialog.returnValue = '';
  return new Promise((resolve) => {
    dialog.addEventListener('close', () => {
      resolve(dialog.returnValue === 'ok' ? (field ? $('ask-input').value : '') : null);
    }, { once: true });
    dialog.showModal();
    if (field) $('ask-input').focus();
    else $('ask-ok').focus();
  });
}

// ---- import ----

export function setupImport({ finished }) {
  const dialog = $('import');
  let timer = 0;
  let first = null;  // the first sample of this run: { t, done }
  let seenRunning = false;

  $('open-import').addEventListener('click', () => {
    dialog.showModal();
    poll();  // shows a run that is already going
  });
  dialog.addEventListener('close', () => {
    clearTimeout(timer);
    timer = 0;
  });
  $('import-form').addEventListener('submit', async (ev) => {
    ev.preventDefault();
    $('import-error').textContent = '';
    $('import-summary').hidden = true;
    try {
      await post('/api/import', { path: $('import-path').value.trim() });
    } catch (e) {
      $('import-error').textContent = errorText(e);
      return;
    }
    first = null;
    seenRunning = true;
    $('import-start').disabled = true;
    $('import-progress').hidden = false;
    poll();
  });

  async function poll() {
    clearTimeout(timer);
    timer = 0;
    let s;
    try {
      s = await get('/api/import');
    } catch (e) {
      $('import-error').textContent = errorText(e);
      return;
    }
    if (s.running) {
      seenRunning = true;
      $('import-start').disabled = true;
      $('import-progress').hidden = false;
      showProgress(s);
      if (dialog.open) timer = setTimeout(poll, 400);
      return;
    }
    $('import-start').disabled = false;
    if (seenRunning) {
      seenRunning = false;
      showProgress(s, true);
      await showSummary(s);
      finished();
    }
  }

  function showProgress(s, ended = false) {
    const bar = $('import-bar');
    const total = Math.max(s.total, ended ? s.done : 0);
    bar.max = Math.max(total, 1);
    bar.value = ended ? bar.max : Math.min(s.done, bar.max);
    const now = performance.now() / 1000;
    if (!first || s.done < first.done) first = { t: now, done: s.done };
    const rate = now > first.t + 0.5 ? (s.done - first.done) / (now - first.t) : 0;
    const parts = [`${s.done} of ${s.total} files`];
    if (!ended && rate > 0) {
      parts.push(`${rate.toFixed(1)} files/s`);
      parts.push(`about ${duration((s.total - s.done) / rate)} left`);
    }
    if (ended) parts.push('finished');
    $('import-counts').textContent = parts.join(' · ');
    $('import-current').textContent = ended ? '' : (s.current ? `Now: ${s.current}` : '');
  }

  async function showSummary(s) {
    $('import-summary').hidden = false;
    $('import-summary-text').textContent =
      `${plural(s.done, 'file')} looked at in ${s.root || 'the folder'}: ${plural(s.images, 'photo')}, ` +
      `${plural(s.videos, 'video')}, ${plural(s.audios, 'sound')}, ${s.unknown} of unknown type.`;
    const box = $('import-duplicates');
    box.replaceChildren();
    let report = null;
    try {
      report = await get('/api/duplicates');
    } catch (e) {
      box.textContent = e instanceof ApiError && e.status === 404 ? 'No duplicate report.' : errorText(e);
      return;
    }
    const groups = (report && report.files) || [];
    if (groups.length === 0) {
      box.textContent = 'No file was found twice.';
      return;
    }
    const intro = document.createElement('p');
    intro.textContent = `Found at more than one place: ${plural(groups.length, 'file')}. The catalogue keeps the copy in bold.`;
    box.append(intro);
    for (const g of groups) {
      const div = document.createElement('div');
      div.className = 'dup-group';
      for (const f of g.filelist || []) {
        const line = document.createElement('div');
        line.textContent = f.path;
        if (f.reserve === 'ok') line.className = 'kept';
        div.append(line);
      }
      box.append(div);
    }
  }
}

// ---- pairing ----

export function setupPairing() {
  const dialog = $('pair');
  $('open-pair').addEventListener('click', () => {
    dialog.showModal();
    renew();
    devices();
  });
  $('pair-renew').addEventListener('click', renew);

  async function renew() {
    $('pair-status').textContent = 'Making a code...';
    try {
      const p = await post('/api/pairing');
      $('pair-qr').src = 'data:image/svg+xml;charset=utf-8,' + encodeURIComponent(p.svg);
      const browser = p.browser || [];
      $('pair-browser-line').hidden = $('pair-browser-qr').hidden = browser.length === 0;
      if (browser.length > 0) $('pair-browser-qr').src = 'data:image/svg+xml;charset=utf-8,' + encodeURIComponent(browser[0].svg);
      $('pair-browser-links').replaceChildren(...browser.map((b) => Object.assign(document.createElement('li'), { textContent: b.link })));
      $('pair-status').textContent = 'A new code is shown; the previous one no longer works.';
    } catch (e) {
      $('pair-status').textContent = errorText(e);
    }
  }

  async function devices() {
    const list = $('pair-devices');
    try {
      const r = await get('/api/devices');
      list.replaceChildren(...r.devices.map((d) => {
        const li = document.createElement('li');
        li.textContent = `${d.name || d.uuid} (last seen ${d.lastLogin})`;
        return li;
      }));
      if (r.devices.length === 0) list.replaceChildren(Object.assign(document.createElement('li'), { textContent: 'No phone is paired yet.' }));
    } catch (e) {
      list.textContent = errorText(e);
    }
  }
}
