#include "platform/sql/Conn.h"

#include <sqlite3.h>

#include <thread>

namespace sql {

namespace {

// The engine's busy handler: while another connection holds the lock this
// one needs (a reader finishing before a commit, a commit before a read),
// it tries again, every 100 microseconds for the first 5 ms and every
// millisecond after that, until the lock comes or busy_timeout_ms have
// passed since the first try, measured on the clock. Most waits are a
// reader's statement or a commit of a few milliseconds, which the short
// steps end close to their end; the engine's own time-out sleeps in steps of
// up to 100 ms, which would make a short wait long.
int BusyWait(void* arg, int tries) {
  auto* wait = static_cast<Conn::BusyState*>(arg);
  const auto now = std::chrono::steady_clock::now();
  if (tries == 0) wait->since = now;
  const auto waited = now - wait->since;
  if (waited >= std::chrono::milliseconds(wait->timeoutMs)) return 0;
  std::this_thread::sleep_for(waited < std::chrono::milliseconds(5) ? std::chrono::microseconds(100)
                                                                    : std::chrono::microseconds(1000));
  return 1;
}

}  // namespace

Error EngineError(sqlite3* db) {
  if (db == nullptr) return Error("out of memory");
  return Error(sqlite3_errmsg(db));
}

Error Conn::Open(const ConnOptions& opts, std::unique_ptr<Conn>* out) {
  out->reset();
  // One thread uses a connection at a time (a Lease holds it alone, and the
  // Pool hands it over under its lock), so the engine's own per-connection
  // mutex, taken on every call down to each column read, is not needed.
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (opts.create ? SQLITE_OPEN_CREATE : 0);
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(opts.path.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    Error err = db ? EngineError(db) : Error(sqlite3_errstr(rc));
    sqlite3_close(db);
    return err;
  }
  std::unique_ptr<Conn> conn(new Conn(db));
  sqlite3_extended_result_codes(db, 0);
  conn->busy_.timeoutMs = opts.busy_timeout_ms;
  sqlite3_busy_handler(db, &BusyWait, &conn->busy_);
  // The passphrase goes to the engine as bytes; it never appears in SQL text.
  // An empty passphrase means a plain file (tests make such files).
  if (!opts.passphrase.empty() &&
      sqlite3_key(db, opts.passphrase.data(), static_cast<int>(opts.passphrase.size())) != SQLITE_OK) {
    return EngineError(db);
  }
  std::string pragma = "PRAGMA cipher_page_size = " + std::to_string(opts.cipher_page_size);
  Error err = conn->ExecText(pragma.c_str());
  if (err) return err;
  if (opts.cache_kib > 0) {
    std::string cache = "PRAGMA cache_size = -" + std::to_string(opts.cache_kib);
    err = conn->ExecText(cache.c_str());
    if (err) return err;
  }
  *out = std::move(conn);
  return Error();
}

Conn::~Conn() { sqlite3_close_v2(db_); }

Error Conn::ExecText(const char* text) {
  char* msg = nullptr;
  int rc = sqlite3_exec(db_, text, nullptr, nullptr, &msg);
  if (rc == SQLITE_OK) return Error();
  Error err(msg ? msg : sqlite3_errmsg(db_));
  sqlite3_free(msg);
  return err;
}

bool Conn::autocommit() const { return sqlite3_get_autocommit(db_) != 0; }

}  // namespace sql
