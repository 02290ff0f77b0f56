// A module Worker whose answers name the job they belong to. ask(message,
// onUpdate) posts {id, ...message} and resolves with the job's value once an
// answer ends it (`ends` maps an answer to {value} or {error}, or to null for
// one that only reports progress, which goes to onUpdate). A Worker that
// fails rejects every job it holds and is started again for the next one.
export class JobWorker {
  constructor(url, ends) {
    this.url = url;
    this.ends = ends;
    this.worker = null;
    this.nextId = 1;
    this.jobs = new Map();
  }

  start() {
    this.worker = new Worker(this.url, { type: 'module' });
    this.worker.onmessage = (e) => {
      const m = e.data;
      const job = this.jobs.get(m.id);
      if (!job) return;
      const end = this.ends(m);
      if (!end) {
        if (job.onUpdate) job.onUpdate(m);
        return;
      }
      this.jobs.delete(m.id);
      if ('error' in end) job.reject(new Error(end.error));
      else job.resolve(end.value);
    };
    this.worker.onerror = (e) => {
      e.preventDefault();
      for (const job of this.jobs.values()) job.reject(new Error('the file could not be read'));
      this.jobs.clear();
      this.worker.terminate();
      this.worker = null;
    };
  }

  ask(message, onUpdate) {
    if (!this.worker) this.start();
    const id = this.nextId++;
    return new Promise((resolve, reject) => {
      this.jobs.set(id, { resolve, reject, onUpdate });
      this.worker.postMessage({ id, ...message });
    });
  }
}
