// DuplicateReport: which duplicate report the gallery answers. The import
// engine writes its report file only after a run that found duplicated or
// moved files and leaves an older one in place otherwise, so the file alone
// may belong to an import before the latest. What this process saw of its
// last run decides.
#pragma once

#include <cstdint>

namespace webgallery {

enum class ReportAnswer {
  kFile,     // the report file: written by the last run, or the last known
  kEmpty,    // an empty report: the last run found nothing twice, or one is running
  kMissing,  // no report: 404
};

struct ReportFacts {
  bool running = false;     // an import runs now
  bool endedHere = false;   // an import ended since the service started
  int64_t grouped = 0;      // the last run's duplicates and moved files
  bool fileExists = false;  // the report file is there
};

ReportAnswer DecideDuplicateReport(const ReportFacts& f);

}  // namespace webgallery
