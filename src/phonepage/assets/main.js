// The phone's page: pairs with the computer from the code in the address's
// fragment (#code=...), keeps the pairing in this page's localStorage as the
// phone app keeps it on the phone, and sends the photos and videos that the
// person picks (upload.js).
import { post } from './link.js';
import { sendAll } from './upload.js';
import { ALREADY_THERE, NOT_PAIRED, WRONG_CODE, bytesText, rateText, resultWords } from './words.js';

const $ = (id) => document.getElementById(id);
const KEYS = { auth: 'vl.authCode', server: 'vl.svrUUID', device: 'vl.deviceUUID', name: 'vl.deviceName' };
const DEFAULT_NAME = 'Phone (browser)';

// ---- the pairing kept in localStorage ----

function deviceUUID() {
  let id = localStorage.getItem(KEYS.device);
  if (!id || !/^[0-9a-f]{32}$/.test(id)) {
    const b = new Uint8Array(16);
    crypto.getRandomValues(b);
    id = [...b].map((x) => x.toString(16).padStart(2, '0')).join('');
    localStorage.setItem(KEYS.device, id);
  }
  return id;
}

function pairing() {
  const authCode = localStorage.getItem(KEYS.auth);
  const svrUUID = localStorage.getItem(KEYS.server);
  if (!authCode || !svrUUID) return null;
  return { authCode, svrUUID, deviceUUID: deviceUUID(), name: localStorage.getItem(KEYS.name) || DEFAULT_NAME };
}

function forget() {
  localStorage.removeItem(KEYS.auth);
  localStorage.removeItem(KEYS.server);
}

// The code of the address's fragment, taken out of the address bar.
function codeFromAddress() {
  const m = /(?:^#|&)code=([0-9A-Fa-f]{32})(?:&|$)/.exec(location.hash);
  if (location.hash) history.replaceState(null, '', location.pathname + location.search);
  return m ? m[1] : '';
}

// ---- views ----

function show(view) {
  $('loading').hidden = true;
  $('pair-view').hidden = view !== 'pair';
  $('upload-view').hidden = view !== 'upload';
}

function pairStatus(text, bad) {
  $('pair-status').textContent = text;
  $('pair-status').classList.toggle('bad', !!bad);
}

function showPairing(code, message) {
  $('pair-code').value = code || '';
  $('device-name').value = localStorage.getItem(KEYS.name) || DEFAULT_NAME;
  pairStatus(message || '', !!message);
  show('pair');
}

function showUpload() {
  const p = pairing();
  $('paired-as').textContent = `Paired as “${p.name}”.`;
  show('upload');
}

async function pair(code, name) {
  pairStatus('Pairing…');
  $('pair-go').disabled = true;
  try {
    const r = await post('/auth', { Method: 'auth', RegCode: code, DeviceName: name, DeviceUUID: deviceUUID(),
      Lat: '', Long: '' });
    if (r.Result !== 0 || !r.AuthCode) {
      pairStatus(r.Result === 3 ? WRONG_CODE : resultWords(r.Result), true);
      return;
    }
    localStorage.setItem(KEYS.auth, r.AuthCode);
    localStorage.setItem(KEYS.server, r.SvrUUID);
    localStorage.setItem(KEYS.name, name);
    pairStatus('');
    showUpload();
  } catch (e) {
    pairStatus(`Not paired: ${e.message}.`, true);
  } finally {
    $('pair-go').disabled = false;
  }
}

// ---- sending ----

let busy = false;

function row(file) {
  const li = document.createElement('li');
  const name = document.createElement('div');
  name.className = 'name';
  name.textContent = `${file.name} (${bytesText(file.size)})`;
  const state = document.createElement('div');
  state.className = 'state';
  state.textContent = 'waiting';
  const bar = document.createElement('progress');
  bar.max = Math.max(1, file.size);
  bar.value = 0;
  li.append(name, state, bar);
  li.dataset.state = 'waiting';
  return li;
}

async function send(files) {
  const p = pairing();
  if (!p || busy || files.length === 0) return;
  busy = true;
  $('pick').disabled = true;
  $('pick-label').classList.add('busy');
  $('keep-open').hidden = false;
  $('overall').hidden = false;
  $('summary').textContent = '';
  const rows = files.map(row);
  $('files').replaceChildren(...rows);
  const total = files.reduce((n, f) => n + f.size, 0);
  const held = files.map(() => 0);
  const counts = { sent: 0, exists: 0, failed: 0 };
  let current = 0;
  let sentSince = 0;  // bytes this page sent, for the rate
  const samples = [];  // [time, bytes sent] of the last seconds
  const started = performance.now();
  let wake = null;
  if (navigator.wakeLock) navigator.wakeLock.request('screen').then((w) => { wake = w; }).catch(() => {});

  const setState = (i, state, text) => {
    rows[i].dataset.state = state;
    rows[i].className = state;
    rows[i].querySelector('.state').textContent = text;
  };
  const overall = () => {
    const done = held.reduce((a, b) => a + b, 0);
    $('overall-count').textContent = `File ${Math.min(current + 1, files.length)} of ${files.length}`;
    $('overall-bar').max = Math.max(1, total);
    $('overall-bar').value = done;
    const now = performance.now();
    while (samples.length > 1 && now - samples[0][0] > 5000) samples.shift();
    let rate = '';
    if (samples.length > 1) {
      const [t0, b0] = samples[0];
      const [t1, b1] = samples[samples.length - 1];
      if (t1 > t0) rate = ` · ${rateText(((b1 - b0) * 1000) / (t1 - t0))}`;
    }
    $('overall-bytes').textContent = `${bytesText(done)} of ${bytesText(total)}${rate}`;
  };

  await sendAll(files, p, {
    hashing(i, done, size) {
      if (i === current) setState(i, 'hashing', `checking the file… ${Math.floor((100 * done) / size)}%`);
    },
    begin(i) {
      current = i;
      setState(i, 'hashing', 'checking the file…');
      overall();
    },
    progress(i, n) {
      if (n > held[i]) sentSince += n - held[i];
      held[i] = n;
      samples.push([performance.now(), sentSince]);
      rows[i].querySelector('progress').value = n;
      rows[i].dataset.held = String(n);
      setState(i, 'sending', `sending… ${bytesText(n)} of ${bytesText(files[i].size)}`);
      overall();
    },
    resumed(i, offset) {
      rows[i].dataset.resumedFrom = String(offset);
      held[i] = offset;
    },
    waiting(i, why, ms) {
      setState(i, 'waiting', `${why}; trying again in ${Math.round(ms / 1000)} s`);
    },
    finished(i, how) {
      held[i] = files[i].size;
      rows[i].querySelector('progress').value = files[i].size;
      counts[how]++;
      setState(i, how, how === 'exists' ? ALREADY_THERE : 'done');
      overall();
    },
    failed(i, words) {
      counts.failed++;
      setState(i, 'failed', `not sent: ${words}`);
    },
    pairingLost(words) {
      forget();
      showPairing('', words === resultWords(4) ? NOT_PAIRED : words);
    },
    end() {
      const secs = (performance.now() - started) / 1000;
      const parts = [`${counts.sent} sent`, `${counts.exists} ${ALREADY_THERE}`];
      if (counts.failed) parts.push(`${counts.failed} not sent`);
      $('summary').textContent = `Finished in ${secs.toFixed(0)} s: ${parts.join(', ')}.`;
      $('summary').dataset.done = '1';
    },
  });
  busy = false;
  $('keep-open').hidden = true;
  $('pick').disabled = false;
  $('pick').value = '';
  $('pick-label').classList.remove('busy');
  if (wake) wake.release().catch(() => {});
}

// ---- start ----

async function start() {
  const code = codeFromAddress();
  $('pair-form').addEventListener('submit', (e) => {
    e.preventDefault();
    const name = $('device-name').value.trim() || DEFAULT_NAME;
    const c = $('pair-code').value.trim();
    if (!/^[0-9A-Fa-f]{32}$/.test(c)) return pairStatus(WRONG_CODE, true);
    pair(c, name);
  });
  $('pick').addEventListener('change', () => send([...$('pick').files]));
  $('forget').addEventListener('click', () => {
    if (busy) return;
    forget();
    $('files').replaceChildren();
    $('summary').textContent = '';
    showPairing('', '');
  });
  // A new link opened while the page is open changes only the fragment.
  window.addEventListener('hashchange', () => {
    const c = codeFromAddress();
    if (c && !pairing()) showPairing(c, '');
  });
  const p = pairing();
  if (!p) {
    showPairing(code, '');
    if (code) $('device-name').focus();
    return;
  }
  showUpload();
  // Does the computer still know this pairing? Unreachable now is no answer.
  try {
    const r = await post('/uploadquery', { Method: 'uploadquery', SvrUUID: p.svrUUID, AuthCode: p.authCode,
      DeviceUUID: p.deviceUUID, FReset: 0 }, 10000);
    if (r.Result === 4 || r.Result === 54) {
      forget();
      showPairing(code, resultWords(r.Result));
    }
  } catch (e) { /* tried again with the first file */ }
}

start();
