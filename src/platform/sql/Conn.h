// Conn: one SQLCipher connection to a catalogue file.
//
// Opened for reading and writing (and, for a new file, creating), with a
// busy handler that waits for the engine's locks for at most the busy
// time-out (trying every 100 us for 5 ms, then every millisecond), then keyed
// with the passphrase and given the cipher page size before any other
// statement runs. One thread uses a Conn at a time
// (the engine's per-connection mutex is left off, so this is a rule, not a
// convenience); the Pool hands it from thread to thread. Closed on destruction.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "platform/base/Error.h"

struct sqlite3;

namespace sql {

struct ConnOptions {
  std::string path;
  std::string passphrase;  // handed to the engine unchanged, never logged; empty: plain file
  int cipher_page_size = 4096;
  int busy_timeout_ms = 5000;
  // Page cache of each connection. Every page read from the file is
  // decrypted and checked, so a cache that holds a large catalogue's working
  // set matters; it changes nothing in the file. 64 MiB holds a catalogue of
  // 100,000 files (about 40 MB) whole, so a full listing does not push out
  // the pages the next count reads. It fills only as pages are read (a
  // smaller catalogue takes its own size) and goes with its connection: at
  // rest at most Pool::kMaxIdle caches, plus one per statement running.
  int cache_kib = 65536;
  bool create = false;  // may create the file (only the creation tool sets this)
};

class Conn {
 public:
  static Error Open(const ConnOptions& opts, std::unique_ptr<Conn>* out);
  ~Conn();
  Conn(const Conn&) = delete;
  Conn& operator=(const Conn&) = delete;

  sqlite3* handle() const { return db_; }
  // Runs statement text without parameters or rows (BEGIN, COMMIT, ...).
  Error ExecText(const char* text);
  // True outside a transaction.
  bool autocommit() const;

  // The busy handler's state: when the current wait began, and its bound.
  struct BusyState {
    std::chrono::steady_clock::time_point since;
    int timeoutMs = 0;
  };

 private:
  explicit Conn(sqlite3* db) : db_(db) {}
  sqlite3* db_;
  BusyState busy_;
};

// The engine's latest message on `db`.
Error EngineError(sqlite3* db);

}  // namespace sql
