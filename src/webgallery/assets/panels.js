// The dialogs: a question with an optional text field, the import with its
// progress, summary and duplicate report, and pairing a phone; and the
// duplicate report as a view of its own.
import { ApiError, errorText, get, post } from './api.js';
import { duration, plural } from './format.js';

const $ = (id) => document.getElementById(id);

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

// The lines of an import's summary, from the outcome the service keeps of
// the run: what it added, what it found already there, and what it left.
export function summaryLines(s, seconds) {
  const o = s.outcome || {};
  const lines = [];
  const took = seconds > 0 ? ` in ${duration(seconds)}` : '';
  lines.push(`${plural(s.done, 'file')}${took}, from ${s.root || 'the folder'}.`);
  lines.push(`New: ${plural(o.newPhotos || 0, 'photo')}, ${plural(o.newVideos || 0, 'video')}, ` +
    `${o.newAudio || 0} audio ${(o.newAudio || 0) === 1 ? 'file' : 'files'}.`);
  lines.push(`Already catalogued: ${plural(o.already || 0, 'file')}.`);
  if (o.reread) lines.push(`Dates mended: ${o.datesMended || 0}; places added: ${o.placesAdded || 0}.`);
  lines.push(`Duplicates: ${plural(o.duplicates || 0, 'file')}.`);
  lines.push(`Moved: ${plural(o.moved || 0, 'file')}.`);
  lines.push(`Unknown type: ${plural(o.unknown || 0, 'file')}.`);
  if (o.failed) lines.push(`Not catalogued because of errors: ${plural(o.failed, 'file')}.`);
  // Each kind the walk left under its own name, as vlctl names them.
  const links = o.skippedLinks || 0;
  const folders = o.skippedFolders || 0;
  const files = Math.max((o.skipped || 0) - links - folders, 0);
  lines.push(`Skipped: ${plural(folders, 'folder')}, ${plural(links, 'link')}, ${plural(files, 'file')}.`);
  for (const p of o.skippedPaths || []) lines.push(`  ${p}`);
  if (o.special) lines.push(`Special files (pipes, sockets, devices), never read: ${o.special}.`);
  lines.push(`Thumbnails not made: ${o.thumbsNotMade || 0}${o.thumbFailure ? ` (${o.thumbFailure})` : ''}.`);
  return lines;
}

// Where the service was asked to import, when the form's folder was folded
// into a catalogued root or holds some: the lines that say so.
export function placeLines(typed, started) {
  const lines = [];
  if (started && started.sub) {
    lines.push(`${typed} lies in the catalogued folder ${started.root}: imported as its sub-folder ${started.sub}.`);
  }
  for (const held of (started && started.holds) || []) {
    lines.push(`Holds the catalogued folder ${held} (imported with it).`);
  }
  return lines;
}

// How the run ended, when it ended early; '' when it went through.
export function endedEarly(s) {
  const o = s.outcome || {};
  if (o.error) return `The import ended early: ${o.error}`;
  if (o.stopped) return 'Stopped before the end; the next import goes on.';
  return '';
}

export function setupImport({ progress, finished }) {
  const dialog = $('import');
  let timer = 0;
  let first = null;     // the first sample of this run: { t, done }
  let startedAt = 0;    // when this page started the run (seconds), else 0
  let seenRunning = false;
  let lastRefresh = 0;
  let place = [];       // placeLines of the run this page started

  $('open-import').addEventListener('click', () => {
    dialog.showModal();
    poll();  // shows a run that is already going
  });
  $('import-form').addEventListener('submit', async (ev) => {
    ev.preventDefault();
    $('import-error').textContent = '';
    $('import-summary').hidden = true;
    $('import-progress').hidden = true;
    const typed = $('import-path').value.trim();
    try {
      place = placeLines(typed, await post('/api/import', { path: typed, reread: $('import-reread').checked }));
    } catch (e) {
      $('import-error').textContent = errorText(e);
      return;
    }
    first = null;
    startedAt = performance.now() / 1000;
    seenRunning = true;
    $('import-start').disabled = true;
    $('import-progress').hidden = false;
    poll();
  });

  // Polls while the run goes on, the dialog open or not: the counts on the
  // page follow it, and its end refreshes them.
  async function poll() {
    clearTimeout(timer);
    timer = 0;
    let s;
    try {
      s = await get('/api/import');
    } catch (e) {
      $('import-error').textContent = errorText(e);
      if (seenRunning) timer = setTimeout(poll, 2000);
      return;
    }
    if (s.running) {
      seenRunning = true;
      $('import-start').disabled = true;
      $('import-progress').hidden = false;
      showProgress(s);
      const now = performance.now();
      if (now - lastRefresh > 3000) {
        lastRefresh = now;
        progress();
      }
      timer = setTimeout(poll, dialog.open ? 400 : 1000);
      return;
    }
    $('import-start').disabled = false;
    if (seenRunning) {
      seenRunning = false;
      showProgress(s, true);
      const seconds = startedAt ? performance.now() / 1000 - startedAt : 0;
      startedAt = 0;
      await showSummary(s, seconds);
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
    if (ended) parts.push(endedEarly(s) ? 'ended early' : 'finished');
    $('import-counts').textContent = parts.join(' · ');
    $('import-current').textContent = ended ? '' : (s.current ? `Now: ${s.current}` : '');
  }

  async function showSummary(s, seconds) {
    $('import-summary').hidden = false;
    const early = endedEarly(s);
    $('import-error').textContent = early;
    const list = $('import-summary-text');
    const lines = [...place, ...summaryLines(s, seconds)];
    place = [];
    list.replaceChildren(...lines.map((t) => Object.assign(document.createElement('li'), { textContent: t })));
    await showDuplicates($('import-duplicates'));
  }
}

// The folder watch's words: its state, its fallbacks and the last changes
// caught, newest first.
export function watchLines(w) {
  if (!w.on) {
    return {
      state: 'Folders are not watched (the setting WatchFolders is off): new files appear after an import.',
      fallbacks: [],
      changes: [],
    };
  }
  let state = w.folders === 0
    ? 'No folder is watched yet: a folder is watched once it has been imported.'
    : `Watching ${plural(w.folders, 'folder')}: photos, videos and sounds copied into ${w.folders === 1 ? 'it' : 'them'} are catalogued by themselves.`;
  if (w.waiting) state += ' Waiting for the import to end.';
  else if (w.pending > 0) state += ` ${plural(w.pending, 'changed file')} waiting to settle.`;
  return {
    state,
    fallbacks: w.fallbacks.map((f) => `Looked at on a timer, not watched: ${f}`),
    changes: w.recent.map((c) => `${c.when}  ${c.path}: ${c.what}`),
  };
}

// Keeps the watch's section of the import dialog up to date, and calls
// `caught` when files the watch caught since the last look added or moved a
// row (`changed`). Polls every 1.5 s while the dialog is open, else every 5 s
// while the page is seen.
export function setupWatch({ caught }) {
  const dialog = $('import');
  let timer = 0;
  let seen = null;  // the count of changes at the last poll
  const items = (list, lines) =>
    list.replaceChildren(...lines.map((t) => Object.assign(document.createElement('li'), { textContent: t })));

  async function poll() {
    clearTimeout(timer);
    timer = setTimeout(poll, dialog.open ? 1500 : 5000);
    if (document.hidden) return;
    let w;
    try {
      w = await get('/api/watch');
    } catch (e) {
      $('watch-state').textContent = errorText(e);
      return;
    }
    const lines = watchLines(w);
    $('watch-state').textContent = lines.state;
    items($('watch-fallbacks'), lines.fallbacks);
    items($('watch-changes'), lines.changes);
    $('watch-changes-title').hidden = lines.changes.length === 0;
    // Only files that added or moved a row change the grid: a duplicate or a
    // file already catalogued leaves the view as it is.
    if (seen !== null && w.changed > seen) caught();
    seen = w.changed;
  }
  $('open-import').addEventListener('click', poll);
  document.addEventListener('visibilitychange', () => {
    if (!document.hidden) poll();
  });
  poll();
}

// The latest import's duplicate report into `box`.
export async function showDuplicates(box) {
  box.replaceChildren();
  let report = null;
  try {
    report = await get('/api/duplicates');
  } catch (e) {
    box.textContent = e instanceof ApiError && e.status === 404 ? 'No import has made a duplicate report yet.' : errorText(e);
    return;
  }
  if (report && report.running) {
    box.textContent = 'An import is running: its report comes when it has ended.';
    return;
  }
  const groups = (report && report.files) || [];
  const from = report && report.srcpath ? ` (the import of ${report.srcpath}${report.endtime ? `, ${report.endtime}` : ''})` : '';
  if (groups.length === 0) {
    box.textContent = `The latest import found no file twice${from}.`;
    return;
  }
  const intro = document.createElement('p');
  intro.textContent = `Found at more than one place${from}: ${plural(groups.length, 'file')}. The catalogue keeps the copy in bold.`;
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
