// Helpers the benchmarks share: clocks, error checks, the free-space check
// made before writing large files, a sample media record, and running the
// `sqlcipher` shell on a catalogue as the baseline. Every failure here prints a message and ends the
// benchmark (a benchmark has nothing to recover).
#pragma once

#include <chrono>
#include <type_traits>
#include <string>
#include <vector>

#include "datalayer/records.h"
#include "platform/base/Error.h"

namespace benchutil {

// Seconds on the steady clock, for differences only.
double Now();

// Seconds on the steady clock since `since`.
double Seconds(std::chrono::steady_clock::time_point since);

// Prints "what: message" and exits 1 when `err` is set.
void Check(const Error& err, const char* what);

// Runs `f` `repeats` times and returns the fastest run in seconds. `f` takes
// either nothing or the run's index (0 .. repeats-1).
template <typename F>
double Best(int repeats, F&& f) {
  double best = 1e30;
  for (int i = 0; i < repeats; ++i) {
    double start = Now();
    if constexpr (std::is_invocable_v<F&, int>) {
      f(i);
    } else {
      f();
    }
    double took = Now() - start;
    if (took < best) best = took;
  }
  return best;
}

// True when `dir` has at least `needMib` + `spareMib` MiB free. Otherwise
// prints why (the statvfs error, or the free and needed sizes, naming the
// spare when there is one) and returns false.
bool EnoughFreeSpace(const std::string& dir, unsigned long long needMib, unsigned long long spareMib);

// A photo's record as the import writes it: `name` (FileTypeId 2) at
// "/<name>" under root path 1, thumbnail "/<md5>.png", 123456 bytes, created
// and modified 2024-01-01 00:00:00, no label, no location. Callers change
// what their case needs.
datalayer::MediaFileRecord SamplePhoto(const std::string& name, const std::string& md5);

// Makes the folder `dir`/`name`.<pid> with conf/catalogue.key holding `key`,
// so that a VelmoraDB given the folder as its key base opens catalogues
// made with that key. Returns the folder.
std::string MakeKeyedWorkDir(const std::string& dir, const std::string& name, const char* key);

// Writes `body` to `dir`/`name`.sql and returns that path.
std::string WriteScript(const std::string& dir, const std::string& name, const std::string& body);

// `s` in single quotes, for SQL text built from bench-made values only.
std::string Quote(const std::string& s);

// The start of every shell script: the key and the same connection set-up as
// the catalogue's own connections (page size, page cache).
std::string ShellPreamble(const char* key);

// Runs `sqlcipher -batch [extraArgs...] db` with `script` as its input and its
// output discarded, and returns the seconds it took. Exits if the shell
// cannot start or fails.
double ShellSeconds(const std::string& db, const std::string& script,
                    const std::vector<std::string>& extraArgs = {});

}  // namespace benchutil
