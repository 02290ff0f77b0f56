/*
 * Builds one summary line from an import's outcome, passing the failure text through Printable so
 * that a newline in it cannot split the line.
 */
#include "ThumbnailNote.h"

#include "Text.h"

namespace vlctl {

std::string ThumbnailsNotMadeLine(const RPCService::ImportOutcome& o) {
  if (o.ThumbnailsNotMade <= 0) return std::string();
  std::string line = "  thumbnails not made: " + std::to_string(o.ThumbnailsNotMade);
  if (!o.FirstThumbnailFailure.empty()) line += " (first: " + Printable(o.FirstThumbnailFailure) + ")";
  return line + "\n";
}

}  // namespace vlctl
