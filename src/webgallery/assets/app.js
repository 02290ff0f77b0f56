// The gallery page: the timeline grid, the sidebar, search, selection and
// labels. The viewer, import and pairing views live in their own modules.
import { ApiError, countQuery, errorText, filesQuery, get, post } from './api.js';
import { grouped, monthName, monthRange, plural } from './format.js';
import { JustifiedGrid, iconOf } from './grid.js';
import { labelTree, menuButton } from './labels.js';
import { ask, setupImport, setupPairing, setupWatch, showDuplicates } from './panels.js';
import { Scrubber } from './scrubber.js';
import { Timeline } from './timeline.js';
import { Viewer } from './viewer.js';

const $ = (id) => document.getElementById(id);

const state = {
  filter: {},          // { bin, from, to, labels: [ids], any, text }
  total: null,         // how many files the filter gives, once known
  title: 'All photos',
  generation: 0,       // bumped when the filter changes, so late pages are dropped
  selecting: false,
  selected: new Set(),
  labels: [],
  importing: false,    // an import runs: counts and listings are what it has catalogued so far
  countShown: false,   // the status line shows the count
  refresh: null,       // the timer that reloads the sidebar and count while it runs
  watchStale: false,   // the folder watch caught files the view does not show yet
};

// The status line; `count` marks it as the count, which refreshes may redo
// (an action's words stay until the next action or view).
function status(text, count = false) {
  $('status').textContent = text;
  state.countShown = count;
}

// ---- the grid ----

function cellFor(card) {
  const li = document.createElement('li');
  li.className = 'cell';
  li.dataset.id = String(card.id);
  const a = document.createElement('a');
  a.href = `#file-${card.id}`;
  const img = document.createElement('img');
  img.width = card.width || 150;
  img.height = card.height || 150;
  img.loading = 'lazy';
  img.decoding = 'async';
  const kind = { photo: 'Photo', video: 'Video', audio: 'Sound' }[card.media] || 'File';
  img.alt = `${kind} ${card.name}, ${card.time}`;
  if (card.thumb && !card.thumbExists) {
    // The catalogue names a thumbnail that could not be made: the
    // placeholder, without asking for a file that is not there.
    img.src = '/missing.svg';
    img.alt = `${kind} ${card.name}: the thumbnail is missing`;
    li.classList.add('missing');
  } else if (card.thumb) {
    img.src = card.thumb;
    img.addEventListener('error', () => {
      img.src = '/missing.svg';
      img.alt = `${kind} ${card.name}: the thumbnail is missing`;
      li.classList.add('missing');
    }, { once: true });
  } else {
    img.src = iconOf(card);
    li.classList.add('plain');
  }
  a.append(img);
  if (card.media === 'video') {
    const badge = document.createElement('span');
    badge.className = 'badge';
    badge.textContent = 'Video';
    badge.setAttribute('aria-hidden', 'true');
    a.append(badge);
  }
  a.addEventListener('click', (ev) => {
    ev.preventDefault();
    if (state.selecting) toggleSelected(li);
    else viewer.open(card);
  });
  li.append(a);
  if (state.selected.has(card.id)) li.setAttribute('aria-selected', 'true');
  return li;
}

// "120 of 240 shown" while pages are to come, "240 files" once all are;
// while an import runs, "1,204 files so far, importing".
function showCount() {
  const n = timeline.total !== null ? timeline.total : timeline.loaded;
  const soFar = state.importing ? ' so far, importing' : '';
  if (timeline.total !== null || timeline.done) {
    status(n === 0 && !state.importing ? 'Nothing to show here.' : plural(n, 'file', grouped) + soFar, true);
  } else {
    status(state.total !== null ? `${grouped(n)} of ${grouped(state.total)}${soFar || ' shown'}` : `${grouped(n)} shown`,
      true);
  }
}

async function loadTotal() {
  const generation = state.generation;
  try {
    const c = await get(countQuery(state.filter));
    if (generation !== state.generation) return;
    state.total = c.total;
    if (typeof c.importing === 'boolean') state.importing = c.importing;
    if ((timeline.loaded > 0 || timeline.done) && state.countShown) showCount();
  } catch (e) {
    // The count is a nicety: the listing says what went wrong, if anything.
  }
}

// The overview: one request for its callers at the same time.
let overviewAsked = null;
function readOverview() {
  if (!overviewAsked) overviewAsked = get('/api/overview').finally(() => { overviewAsked = null; });
  return overviewAsked;
}

// The timeline of every file by its months, from the overview's counts.
async function showMonths(generation) {
  let o;
  try {
    o = await readOverview();
  } catch (e) {
    if (generation === state.generation) status(errorText(e));
    return;
  }
  if (generation !== state.generation) return;
  timeline.showMonths(o.months, state.filter);
  scrubber.show(timeline.months());
  if (typeof o.busy === 'boolean') state.importing = o.busy;
  showCount();
}

// Shows the timeline for `filter` from its first page.
export function show(filter, title) {
  closeLabelPick();
  showView('grid');
  state.filter = filter;
  state.title = title;
  state.total = null;
  state.generation += 1;
  state.selected.clear();
  updateSelection();
  window.scrollTo(0, 0);
  $('view-title').textContent = title;
  document.title = `${title} - Photos`;
  document.body.classList.toggle('in-bin', !!filter.bin);
  status('Loading...');
  // Every file's months are the overview's; another listing has no months
  // of its own and is read page by page.
  const everything = !filter.bin && !filter.from && !filter.to && !(filter.labels && filter.labels.length) &&
    !filter.text;
  timeline.reset();
  scrubber.show([]);
  if (everything) {
    showMonths(state.generation);
  } else {
    timeline.showPages(filter);
    loadTotal();
  }
  if (location.pathname !== '/') history.pushState(null, '', '/');
}

// The grid or the duplicate report: one shows at a time.
function showView(which) {
  const dup = which === 'duplicates';
  $('duplicates-view').hidden = !dup;
  $('grid').hidden = dup;
  $('scrubber').hidden = dup || timeline.months().length < 2;
  document.body.classList.toggle('has-scrubber', !$('scrubber').hidden);
  $('status').hidden = dup;
  $('search').hidden = dup;
  $('select-toggle').hidden = dup;
  if (dup) {
    state.selecting = false;
    state.selected.clear();
    updateSelection();
  }
}

// The duplicate report at its own address, /duplicates.
function showDuplicatesView() {
  closeLabelPick();
  state.generation += 1;
  timeline.reset();  // late pages of the grid are dropped
  showView('duplicates');
  $('view-title').textContent = 'Duplicates';
  document.title = 'Duplicates - Photos';
  if (location.pathname !== '/duplicates') history.pushState(null, '', '/duplicates');
  showDuplicates($('duplicates-report'));
}

function closeLabelPick() {
  document.querySelector('.label-pick').open = false;
}

function reload() {
  state.watchStale = false;
  if (!$('duplicates-view').hidden) showDuplicatesView();
  else show(state.filter, state.title);
  loadSidebar();
}

// Files the folder watch caught: the counts follow, and so does the grid
// unless the user has scrolled down, has a dialog open or is selecting files
// (a reload would drop the selection), where the view stays put. While an
// import runs its own refreshes cover them.
function watchCaught() {
  if (state.importing) return;
  state.watchStale = true;
  if (!freshenIfStale()) loadSidebar();
}

// Reloads the view that the watch has caught files for, once the user is
// back at its top with no dialog open and no selection under way; true when
// it did.
function freshenIfStale() {
  if (!state.watchStale || state.selecting || window.scrollY >= 50 || document.querySelector('dialog[open]')) {
    return false;
  }
  reload();
  return true;
}

// ---- the sidebar ----

function navButton(text, count, filter, title) {
  const li = document.createElement('li');
  const b = document.createElement('button');
  b.type = 'button';
  b.className = 'nav';
  const name = document.createElement('span');
  name.className = 'name';
  name.textContent = text;
  name.title = text;
  b.append(name, document.createTextNode(' '));
  const c = document.createElement('span');
  c.className = 'count';
  c.textContent = String(count);
  b.append(c);
  b.addEventListener('click', () => pick(b, filter, title));
  li.append(b);
  return li;
}

function pick(button, filter, title) {
  for (const b of document.querySelectorAll('.nav[aria-current]')) b.removeAttribute('aria-current');
  if (button) button.setAttribute('aria-current', 'true');
  document.body.classList.remove('menu-open');
  $('menu-toggle').setAttribute('aria-expanded', 'false');
  show(filter, title);
}

async function loadSidebar() {
  let o;
  try {
    o = await readOverview();
  } catch (e) {
    status(errorText(e));
    return;
  }
  const months = $('nav-months');
  months.replaceChildren(...o.months.map((m) => navButton(monthName(m.month), m.count,
    m.month ? monthRange(m.month) : {}, monthName(m.month))));
  $('count-all').textContent = String(o.months.reduce((n, m) => n + m.count, 0));
  $('count-bin').textContent = String(o.bin);
  $('bin-name').textContent = o.binName;
  $('nav-devices').replaceChildren(...o.devices.map((d) => navButton(d.name, d.count, { labels: [d.id] }, d.name)));
  state.labels = o.labels;
  const labels = $('nav-labels');
  labels.replaceChildren(...labelTree(o.labels).map(({ label: l, depth }) => {
    const li = navButton(l.name, l.count, { labels: [l.id] }, l.name);
    li.classList.add('label-row');
    li.style.setProperty('--depth', String(Math.min(depth, 8)));
    if (depth > 0) li.dataset.depth = String(depth);
    li.append(menuButton(l.name, [
      { text: 'Rename...', run: () => renameLabel(l) },
      { text: 'Delete...', run: () => deleteLabel(l), danger: true },
    ]));
    return li;
  }));
  // While an import runs the counts grow: they are read again every few
  // seconds, and once more when it has ended.
  const was = state.importing;
  state.importing = Boolean(o.busy);
  clearTimeout(state.refresh);
  if (state.importing) state.refresh = setTimeout(() => { loadSidebar(); loadTotal(); }, 4000);
  if (was && !state.importing) loadTotal();
  if ((timeline.loaded > 0 || timeline.done) && state.countShown) showCount();
  // The search's label choices and the selection's label list.
  const box = $('search-labels');
  const keep = new Set(checkedLabels());
  box.replaceChildren(box.querySelector('legend') || document.createElement('legend'));
  for (const l of o.labels) {
    const label = document.createElement('label');
    const input = document.createElement('input');
    input.type = 'checkbox';
    input.value = String(l.id);
    input.checked = keep.has(l.id);
    label.append(input, document.createTextNode(' ' + l.name));
    box.append(label);
  }
  const select = $('selection-label');
  select.replaceChildren(...o.labels.map((l) => new Option(l.name, String(l.id))));
}

function checkedLabels() {
  return [...document.querySelectorAll('#search-labels input:checked')].map((i) => Number(i.value));
}

async function renameLabel(l) {
  const name = await ask({ title: `Rename label ${l.name}`, value: l.name, ok: 'Rename' });
  if (name === null || !name.trim()) return;
  try {
    await post(`/api/labels/${l.id}`, { name });
    loadSidebar();
  } catch (e) {
    status(errorText(e));
  }
}

async function deleteLabel(l) {
  const yes = await ask({ title: `Delete label ${l.name}?`, text: 'The files stay in the catalogue; only the label goes.', ok: 'Delete label', field: false });
  if (yes === null) return;
  try {
    await post(`/api/labels/${l.id}/delete`);
    reload();
  } catch (e) {
    // A label with children goes only with them, once asked again.
    if (!(e instanceof ApiError) || e.status !== 409) {
      status(errorText(e));
      return;
    }
    const again = await ask({ title: `Delete label ${l.name} and its children?`, text: e.message, ok: 'Delete them all', field: false, danger: true });
    if (again === null) return;
    try {
      await post(`/api/labels/${l.id}/delete`, { withChildren: true });
      reload();
    } catch (e2) {
      status(errorText(e2));
    }
  }
}

async function addLabel() {
  const name = await ask({ title: 'New label', value: '', ok: 'Add label' });
  if (name === null || !name.trim()) return;
  try {
    await post('/api/labels', { name });
    loadSidebar();
  } catch (e) {
    status(errorText(e));
  }
}

// ---- selection ----

function toggleSelected(li) {
  const id = Number(li.dataset.id);
  if (state.selected.has(id)) {
    state.selected.delete(id);
    li.removeAttribute('aria-selected');
  } else {
    state.selected.add(id);
    li.setAttribute('aria-selected', 'true');
  }
  updateSelection();
}

function updateSelection() {
  $('selection-bar').hidden = !state.selecting;
  $('selection-count').textContent = `${state.selected.size} selected`;
  $('select-toggle').setAttribute('aria-pressed', String(state.selecting));
  $('select-toggle').textContent = state.selecting ? 'Done selecting' : 'Select';
  if (!state.selecting) {
    for (const li of document.querySelectorAll('.cell[aria-selected]')) li.removeAttribute('aria-selected');
  }
}

async function act(action) {
  const ids = [...state.selected];
  if (ids.length === 0) {
    status('Select some files first.');
    return;
  }
  const body = { action, ids };
  if (action === 'label' || action === 'unlabel') {
    const v = $('selection-label').value;
    if (!v) {
      status('Make a label first.');
      return;
    }
    body.label = Number(v);
  }
  if (action === 'delete') {
    const yes = await ask({
      title: `Delete ${plural(ids.length, 'file')} for good?`,
      text: 'The files leave the disk: they are deleted from this computer and cannot be restored.',
      ok: 'Delete for good', field: false, danger: true,
    });
    if (yes === null) return;
    body.confirm = true;
  }
  try {
    const r = await post('/api/selection', body);
    status(`${plural(r.done, 'file')} changed${r.unchanged ? `, ${r.unchanged} already so` : ''}.`);
    state.selected.clear();
    if (action === 'label' || action === 'unlabel') {
      updateSelection();
      loadSidebar();
    } else {
      reload();
    }
  } catch (e) {
    status(errorText(e));
  }
}

// ---- start ----

const grid = new JustifiedGrid($('grid'));

// What of the window's top the header covers: on a phone it scrolls away.
function headerCover() {
  const top = document.querySelector('.top');
  return getComputedStyle(top).position === 'sticky' ? top.getBoundingClientRect().bottom : 0;
}

const timeline = new Timeline({
  box: $('grid'),
  grid,
  cellFor,
  changed: () => { if (state.countShown || $('status').textContent === 'Loading...') showCount(); },
  failed: (e) => status(errorText(e)),
  header: headerCover,
});

const scrubber = new Scrubber($('scrubber'), {
  jump: (key) => timeline.jump(key),
  hold: (on) => timeline.hold(on),
});

const viewer = new Viewer({
  neighbour: (card, delta) => timeline.neighbour(card, delta),
  first: (card) => timeline.first(card),
  cellOf: (card) => document.querySelector(`.cell[data-id="${card.id}"] a`),
  changed: () => loadSidebar(),
});

function start() {
  // What sticks below the header (the sidebar, the selection bar) follows its
  // height, which grows when its controls wrap.
  new ResizeObserver(() => {
    document.documentElement.style.setProperty('--header', `${document.querySelector('.top').offsetHeight}px`);
  }).observe(document.querySelector('.top'));
  $('select-toggle').addEventListener('click', () => {
    state.selecting = !state.selecting;
    if (!state.selecting) state.selected.clear();
    updateSelection();
    freshenIfStale();
  });
  for (const b of document.querySelectorAll('#selection-bar [data-act]')) {
    b.addEventListener('click', () => act(b.dataset.act));
  }
  document.querySelector('.nav[data-filter="all"]').addEventListener('click', (ev) => pick(ev.currentTarget, {}, 'All photos'));
  document.querySelector('.nav[data-filter="bin"]').addEventListener('click', (ev) => pick(ev.currentTarget, { bin: true }, 'Recycle bin'));
  $('label-add').addEventListener('click', addLabel);
  $('menu-toggle').addEventListener('click', () => {
    const open = document.body.classList.toggle('menu-open');
    $('menu-toggle').setAttribute('aria-expanded', String(open));
  });
  $('search').addEventListener('submit', (ev) => {
    ev.preventDefault();
    const from = $('search-from').value;
    const to = $('search-to').value;
    const labels = checkedLabels();
    const any = $('search-any').checked && labels.length > 1;
    const text = $('search-text').value.trim();
    if (from && to && from > to) {
      status('The first date comes after the last one.');
      return;
    }
    const names = state.labels.filter((l) => labels.includes(l.id)).map((l) => l.name);
    const parts = [];
    if (text) parts.push(`“${text}”`);
    if (from || to) parts.push(`${from || '...'} to ${to || '...'}`);
    if (names.length) parts.push(names.join(any ? ' or ' : ' and '));
    pick(null, { from, to, labels, any, text }, parts.length ? `Search: ${parts.join('; ')}` : 'All photos');
  });
  $('search-any').addEventListener('change', () => {
    $('search-labels-legend').textContent = $('search-any').checked ? 'Files with any checked label' : 'Files with every checked label';
  });
  // The label pop-up closes when anything outside it is clicked or focused:
  // another view, a dialog, the grid.
  for (const type of ['click', 'focusin']) {
    document.addEventListener(type, (ev) => {
      const pickBox = document.querySelector('.label-pick');
      if (pickBox.open && !pickBox.contains(ev.target)) closeLabelPick();
    }, true);
  }
  document.querySelector('.nav[data-filter="duplicates"]').addEventListener('click', (ev) => {
    for (const b of document.querySelectorAll('.nav[aria-current]')) b.removeAttribute('aria-current');
    ev.currentTarget.setAttribute('aria-current', 'true');
    document.body.classList.remove('menu-open');
    $('menu-toggle').setAttribute('aria-expanded', 'false');
    showDuplicatesView();
  });
  window.addEventListener('popstate', route);
  $('search').addEventListener('reset', () => {
    setTimeout(() => pick(document.querySelector('.nav[data-filter="all"]'), {}, 'All photos'), 0);
  });
  // The scrubber marks the month at the top of the view.
  let marking = false;
  window.addEventListener('scroll', () => {
    if (marking) return;
    marking = true;
    requestAnimationFrame(() => {
      marking = false;
      scrubber.follow(timeline.current());
      freshenIfStale();
    });
  }, { passive: true });
  setupImport({ progress: loadSidebar, finished: reload });
  setupWatch({ caught: watchCaught });
  for (const dialog of document.querySelectorAll('dialog')) dialog.addEventListener('close', freshenIfStale);
  setupPairing();
  loadSidebar();
  route();
}

// The view of the page's address.
function route() {
  if (location.pathname === '/duplicates') {
    document.querySelector('.nav[data-filter="duplicates"]').click();
  } else {
    pick(document.querySelector('.nav[data-filter="all"]'), {}, 'All photos');
  }
}

start();
