// The phone API of the computer, as the page speaks it: JSON POSTs to /auth,
// /uploadquery, /uploadrequest and /file on this page's own origin.
//
// post(path, record) resolves to the answer's record; `record` is an object,
// or a body already made as JSON bytes (a Uint8Array or a Blob). It rejects with a
// LinkError: `transient` for what a later try may mend (no connection, a
// time-out, 502/503/504), not for an answer that will not change (another
// status, a body that is not JSON).

const TIMEOUT_MS = 60000;

export class LinkError extends Error {
  constructor(message, transient) {
    super(message);
    this.transient = transient;
  }
}

export async function post(path, record, timeoutMs = TIMEOUT_MS) {
  const abort = new AbortController();
  const timer = setTimeout(() => abort.abort(), timeoutMs);
  let res;
  try {
    res = await fetch(path, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: record instanceof Uint8Array || record instanceof Blob ? record : JSON.stringify(record),
      signal: abort.signal,
      cache: 'no-store',
      credentials: 'omit',
    });
  } catch (e) {
    clearTimeout(timer);
    throw new LinkError(abort.signal.aborted ? 'the computer did not answer in time' : 'no connection to the computer', true);
  }
  let text = '';
  try {
    text = await res.text();
  } catch (e) {
    clearTimeout(timer);
    throw new LinkError('the connection to the computer broke', true);
  }
  clearTimeout(timer);
  if (res.status === 502 || res.status === 503 || res.status === 504) {
    throw new LinkError('the computer is busy', true);
  }
  let body = null;
  try {
    body = JSON.parse(text);
  } catch (e) {
    throw new LinkError(`the computer answered ${res.status} without a record`, false);
  }
  if (res.status !== 200) {
    throw new LinkError(`the computer refused the request (${res.status}: ${body && body.Error || 'no reason given'})`, false);
  }
  return body;
}

// Growing pauses between tries: 1 s, 2 s, 4 s ... at most 15 s.
export function pauseBefore(attempt) {
  return Math.min(15000, 1000 * 2 ** Math.max(0, attempt - 1));
}

export function sleep(ms) {
  return new Promise((resolve) => setTimeout(resolve, ms));
}
