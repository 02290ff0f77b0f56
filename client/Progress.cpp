/*
 * Turns the counters of an import into text and an exit code, with no state kept between calls.
 * While a run goes on, ProgressLine and ProgressRecord share Counts for the figures and differ in
 * layout and in how much of the path they show. Once it has ended, Summary joins the last progress
 * record with the service's outcome, and ImportExitCode judges the same outcome for scripts.
 * CountReport stands apart: it derives duplicate and move counts from a report's JSON.
 */
#include "Progress.h"

#include <nlohmann/json.hpp>

#include <cstdio>

#include "Text.h"
#include "ThumbnailNote.h"

namespace vlctl {

namespace {

// A path without a slash is returned whole; one that ends in a slash gives an empty name, which
// ProgressLine then leaves out.
std::string Base(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Counts(const RPCService::FileLoadPrcInfo& p, double elapsed, bool plain) {
  char text[160];
  // Until a total is known there is no percentage to give, and this early return also keeps the
  // division below from dividing by zero.
  if (p.TotalMediaFiles <= 0) {
    std::snprintf(text, sizeof text, plain ? "counting files, %s" : "counting files  %s", Clock(elapsed).c_str());
    return text;
  }
  const double pct = 100.0 * p.ProcMediaFiles / p.TotalMediaFiles;
  const double rate = elapsed > 0 ? p.ProcMediaFiles / elapsed : 0;
  std::string left = "?";
  // The time left assumes the average rate so far: 200 of 1000 files in 50 seconds is 4 files/s,
  // so the other 800 take 200 seconds, shown as "3:20". Before the first file is done the rate is
  // 0 and "?" stays.
  if (rate > 0) left = Clock((p.TotalMediaFiles - p.ProcMediaFiles) / rate);
  // Both formats take the same arguments in the same order; a change to one must be made to the
  // other.
  std::snprintf(text, sizeof text,
                plain ? "%d of %d files (%.0f%%), %.1f files/s, %s left" : "%d/%d  %3.0f%%  %.1f files/s  %s left",
                p.ProcMediaFiles, p.TotalMediaFiles, pct, rate, left.c_str());
  return text;
}

}  // namespace

std::string Clock(double seconds) {
  // Rounds to the nearest second before splitting, so 59.6 becomes "1:00" and not "0:60". Negative
  // times show as "0:00".
  long s = seconds < 0 ? 0 : static_cast<long>(seconds + 0.5);
  char text[32];
  if (s >= 3600) {
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, (s / 60) % 60, s % 60);
  } else {
    std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
  }
  return text;
}

std::string ProgressLine(const RPCService::FileLoadPrcInfo& p, double elapsed, size_t width) {
  std::string line = Counts(p, elapsed, false);
  const std::string name = Printable(Base(p.CurrentFileName));
  // The name needs two spaces and at least one column. The test also keeps the unsigned
  // subtraction below from wrapping: a width of 80 with 50 columns used leaves 28 for the name.
  if (!name.empty() && DisplayWidth(line) + 2 < width) {
    line += "  " + CutToWidth(name, width - DisplayWidth(line) - 2);
  }
  // Cuts the counts themselves when they alone are wider than the terminal.
  return CutToWidth(line, width);
}

std::string ProgressRecord(const RPCService::FileLoadPrcInfo& p, double elapsed) {
  std::string line = "importing: " + Counts(p, elapsed, true);
  if (!p.CurrentFileName.empty()) line += ", at " + Printable(p.CurrentFileName);
  return line;
}

ReportCounts CountReport(const std::string& json) {
  ReportCounts out;
  // The last argument turns exceptions off, so broken JSON comes back as a discarded value and the
  // caller sees `read` still false.
  nlohmann::json doc = nlohmann::json::parse(json, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return out;
  out.read = true;
  if (doc.contains("srcpath") && doc["srcpath"].is_string()) out.srcPath = doc["srcpath"].get<std::string>();
  auto files = doc.find("files");
  if (files == doc.end() || !files->is_array()) return out;
  for (const auto& group : *files) {
    if (!group.is_object()) continue;
    auto list = group.find("filelist");
    // A group of fewer than two entries holds no second copy, so it adds to neither count.
    if (list == group.end() || !list->is_array() || list->size() < 2) continue;
    size_t kept = 0;
    bool found = false;
    for (size_t i = 0; i < list->size(); ++i) {
      const auto& item = (*list)[i];
      // The search runs to the end, so if several entries are marked "ok" the last one counts as
      // kept.
      if (item.is_object() && item.value("reserve", "") == "ok") {
        kept = i;
        found = true;
      }
    }
    const int64_t n = static_cast<int64_t>(list->size());
    // Take three entries. With the second one kept, the file moved from the first and one
    // duplicate is left (3 - 2); with the first kept, or none marked, two are duplicates (3 - 1).
    if (found && kept > 0) {
      out.moved += 1;
      out.duplicates += n - 2;
    } else {
      out.duplicates += n - 1;
    }
  }
  return out;
}

std::string Summary(const RPCService::FileLoadPrcInfo& p, const RPCService::ImportOutcome& o, double elapsed,
                    bool interrupted) {
  // Every file the walk met, media and unknown; `vlctl status` counts the media files alone.
  const int32_t looked = p.ProcMediaFiles + p.ProcUnknownFiles;
  const int32_t total = p.TotalMediaFiles + p.TotalUnknownFiles;
  std::string head;
  // A stop or Ctrl-C decides the heading even when there is an end error too; the error still gets
  // its own line below.
  if (o.Stopped != 0 || interrupted) {
    head = "Stopped the import of ";
  } else if (!o.EndError.empty()) {
    head = "The import ended early: ";
  } else {
    head = "Imported ";
  }
  std::string out = head + Printable(o.SrcRootPath.empty() ? p.SrcRootPath : o.SrcRootPath) + " in " + Clock(elapsed) +
                    ": " + std::to_string(looked) + " of " + std::to_string(total) + " files looked at (" +
                    std::to_string(p.ProcMediaFiles) + " media, " + std::to_string(p.ProcUnknownFiles) + " unknown)\n";
  if (!o.EndError.empty()) out += "  stopped by: " + Printable(o.EndError) + "\n";
  auto n = [](int32_t v, const char* one, const char* many) {
    return std::to_string(v) + " " + (v == 1 ? one : many);
  };
  out += "  new: " + n(o.NewImageFiles, "photo", "photos") + ", " + n(o.NewVideoFiles, "video", "videos") + ", " +
         n(o.NewAudioFiles, "audio file", "audio files") + "\n";
  out += "  already catalogued: " + std::to_string(o.AlreadyCatalogued) + "\n";
  if (o.Reread != 0) {
    out += "  dates mended: " + std::to_string(o.DatesMended) + ", places added: " + std::to_string(o.PlacesAdded) +
           "\n";
  }
  out += "  duplicates: " + std::to_string(o.Duplicates) + ", moved: " + std::to_string(o.MovedFiles);
  if (!p.TaskResultFile.empty() && (o.Duplicates > 0 || o.MovedFiles > 0)) {
    out += " (report: " + Printable(p.TaskResultFile) + ")";
  }
  out += "\n  unknown files: " + std::to_string(o.UnknownFiles) + "\n";
  // Files whose look showed them unchanged since they were read are not read again.
  out += "  files read: " + std::to_string(o.FilesRead) + " (" + HumanSize(o.BytesRead) + ")\n";
  if (o.FailedFiles > 0) out += "  not catalogued (see the log): " + std::to_string(o.FailedFiles) + "\n";
  // Each kind of entry the walk left under its own name; the rest of the
  // skipped entries are files (or entries) it could not read.
  const int32_t unread = o.SkippedEntries - o.SkippedLinks - o.SkippedFolders;
  out += "  skipped: " + n(o.SkippedFolders, "folder", "folders") + ", " + n(o.SkippedLinks, "link", "links") + ", " +
         n(unread > 0 ? unread : 0, "file", "files") + "\n";
  if (!o.SkippedPaths.empty()) {
    size_t at = 0;
    // SkippedPaths holds one path a line. Blank lines are passed over, and the last path may come
    // without a line break.
    while (at < o.SkippedPaths.size()) {
      const size_t nl = o.SkippedPaths.find('\n', at);
      const std::string line = o.SkippedPaths.substr(at, nl == std::string::npos ? std::string::npos : nl - at);
      if (!line.empty()) out += "    " + Printable(line) + "\n";
      if (nl == std::string::npos) break;
      at = nl + 1;
    }
  }
  if (o.SpecialFiles > 0) {
    out += "  special files (pipes, sockets, devices), never read: " + std::to_string(o.SpecialFiles) + "\n";
  }
  const std::string thumbs = ThumbnailsNotMadeLine(o);
  return out + (thumbs.empty() ? "  thumbnails not made: 0\n" : thumbs);
}

int ImportExitCode(const RPCService::ImportOutcome& o, bool interrupted) {
  // Tested first, so Ctrl-C gives 130 even when the outcome also says the run was stopped.
  if (interrupted) return 130;
  if (o.Stopped != 0 || !o.EndError.empty() || o.SkippedEntries > 0 || o.FailedFiles > 0) return 1;
  return 0;
}

}  // namespace vlctl
