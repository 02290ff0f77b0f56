#include "webgallery/DuplicateReport.h"

namespace webgallery {

ReportAnswer DecideDuplicateReport(const ReportFacts& f) {
  if (f.running) return ReportAnswer::kEmpty;
  if (f.endedHere && f.grouped == 0) return ReportAnswer::kEmpty;
  // Written by the run that ended here, or (before any run here) the last one
  // the service ever wrote.
  return f.fileExists ? ReportAnswer::kFile : ReportAnswer::kMissing;
}

}  // namespace webgallery
