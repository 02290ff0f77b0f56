// Calls to the gallery's API. Reads are GETs; every change is a POST with a
// JSON body and the marker header the server asks of the page.

export class ApiError extends Error {
  constructor(status, message) {
    super(message);
    this.status = status;
  }
}

// What a failed call says to the user.
export function errorText(e) {
  return e instanceof ApiError ? e.message : 'The gallery could not be reached.';
}

async function answer(res) {
  let body = null;
  try {
    body = await res.json();
  } catch (e) {
    body = null;
  }
  if (!res.ok) throw new ApiError(res.status, (body && body.Error) || `The server answered ${res.status}`);
  return body;
}

export async function get(path) {
  return answer(await fetch(path, { credentials: 'same-origin' }));
}

export async function post(path, body = {}) {
  return answer(await fetch(path, {
    method: 'POST',
    credentials: 'same-origin',
    headers: { 'Content-Type': 'application/json', 'X-VL-Request': '1' },
    body: JSON.stringify(body),
  }));
}

function filterParams(filter) {
  const q = new URLSearchParams();
  if (filter.bin) q.set('bin', '1');
  if (filter.from) q.set('from', filter.from);
  if (filter.to) q.set('to', filter.to);
  if (filter.labels && filter.labels.length) q.set('labels', filter.labels.join(','));
  if (filter.any) q.set('any', '1');
  if (filter.text) q.set('q', filter.text);
  return q;
}

// How many files a listing filter gives.
export function countQuery(filter) {
  return '/api/count?' + filterParams(filter).toString();
}

// The query string of a listing filter and page cursor.
export function filesQuery(filter, cursor, limit) {
  const q = filterParams(filter);
  if (cursor) {
    q.set('ct', cursor.ct);
    q.set('cid', String(cursor.cid));
  }
  q.set('limit', String(limit));
  return '/api/files?' + q.toString();
}
