// What `vlctl import` shows while it follows a run and when the run has
// ended: the progress line, the plain progress record for a pipe, and the
// summary with the counts of the duplicate-file report. Pure functions.
#pragma once

#include <cstdint>
#include <string>

#include "thriftservice/RPCService/ttypes.h"

namespace vlctl {

// The progress line for a terminal of `width` columns (without "\r" or an
// erase): files done/total, percent, files per second, time left, and the
// current file's name cut to what is left of the width. `elapsed` is the
// seconds since the import started.
std::string ProgressLine(const RPCService::FileLoadPrcInfo& p, double elapsed, size_t width);

// The same as one plain record for a log or a pipe.
std::string ProgressRecord(const RPCService::FileLoadPrcInfo& p, double elapsed);

// "0:07", "12:34", "1:02:03".
std::string Clock(double seconds);

// What the duplicate-file report of a run tells: files met again as another
// copy of a catalogued file (duplicates), and catalogued files found at a
// new place (moved).
struct ReportCounts {
  bool read = false;  // the report was there and could be read
  std::string srcPath;  // the folder of the run it reports on
  int64_t duplicates = 0;
  int64_t moved = 0;
};

// Counts the report's groups: in each, the entry marked "ok" is the copy the
// catalogue keeps. When the first entry (the copy catalogued before) is the
// one kept, every other entry is a duplicate; when a later entry is kept, the
// file moved there from the first, and any further entry is a duplicate.
ReportCounts CountReport(const std::string& json);

// The summary printed when a run has ended, one fact a line, from the run's
// outcome as the service counted it: new files by kind, files already
// catalogued, duplicates and moves, unknown files, folders skipped (with the
// paths the service names) and thumbnails not made.
std::string Summary(const RPCService::FileLoadPrcInfo& p, const RPCService::ImportOutcome& o, double elapsed,
                    bool interrupted);

// The exit code of an import that ended with `o`: 130 when Ctrl-C stopped it
// (`interrupted`), 1 when it was stopped, ended early, skipped entries it
// could not read or could not catalogue a file, else 0.
int ImportExitCode(const RPCService::ImportOutcome& o, bool interrupted);

}  // namespace vlctl
