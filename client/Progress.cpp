#include "Progress.h"

#include <nlohmann/json.hpp>

#include <cstdio>

#include "Text.h"

namespace vlctl {

namespace {

std::string Base(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Counts(const RPCService::FileLoadPrcInfo& p, double elapsed, bool plain) {
  char text[160];
  if (p.TotalMediaFiles <= 0) {
    std::snprintf(text, sizeof text, plain ? "counting files, %s" : "counting files  %s", Clock(elapsed).c_str());
    return text;
  }
  const double pct = 100.0 * p.ProcMediaFiles / p.TotalMediaFiles;
  const double rate = elapsed > 0 ? p.ProcMediaFiles / elapsed : 0;
  std::string left = "?";
  if (rate > 0) left = Clock((p.TotalMediaFiles - p.ProcMediaFiles) / rate);
  std::snprintf(text, sizeof text,
                plain ? "%d of %d files (%.0f%%), %.1f files/s, %s left" : "%d/%d  %3.0f%%  %.1f files/s  %s left",
                p.ProcMediaFiles, p.TotalMediaFiles, pct, rate, left.c_str());
  return text;
}

}  // namespace

std::string Clock(double seconds) {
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
  if (!name.empty() && DisplayWidth(line) + 2 < width) {
    line += "  " + CutToWidth(name, width - DisplayWidth(line) - 2);
  }
  return CutToWidth(line, width);
}

std::string ProgressRecord(const RPCService::FileLoadPrcInfo& p, double elapsed) {
  std::string line = "importing: " + Counts(p, elapsed, true);
  if (!p.CurrentFileName.empty()) line += ", at " + Printable(p.CurrentFileName);
  return line;
}

ReportCounts CountReport(const std::string& json) {
  ReportCounts out;
  nlohmann::json doc = nlohmann::json::parse(json, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return out;
  out.read = true;
  if (doc.contains("srcpath") && doc["srcpath"].is_string()) out.srcPath = doc["srcpath"].get<std::string>();
  auto files = doc.find("files");
  if (files == doc.end() || !files->is_array()) return out;
  for (const auto& group : *files) {
    if (!group.is_object()) continue;
    auto list = group.find("filelist");
    if (list == group.end() || !list->is_array() || list->size() < 2) continue;
    size_t kept = 0;
    bool found = false;
    for (size_t i = 0; i < list->size(); ++i) {
      const auto& item = (*list)[i];
      if (item.is_object() && item.value("reserve", "") == "ok") {
        kept = i;
        found = true;
      }
    }
    const int64_t n = static_cast<int64_t>(list->size());
    if (found && kept > 0) {
      out.moved += 1;
      out.duplicates += n - 2;
    } else {
      out.duplicates += n - 1;
    }
  }
  return out;
}

std::string Summary(const RPCService::FileLoadPrcInfo& p, const ReportCounts& report,
                    const std::string& reportPath, double elapsed, bool stopped) {
  std::string out = (stopped ? "Stopped the import of " : "Imported ") + Printable(p.SrcRootPath) + " in " +
                    Clock(elapsed) + ": " + std::to_string(p.ProcMediaFiles) + " of " +
                    std::to_string(p.TotalMediaFiles) + " files\n";
  out += "  catalogued: " + std::to_string(p.TotalImageFiles) + " photos, " + std::to_string(p.TotalVideoFiles) +
         " videos, " + std::to_string(p.TotalAudioFiles) + " audio\n";
  out += "  unknown files: " + std::to_string(p.TotalUnknownFiles) + "\n";
  if (report.read) {
    out += "  duplicates: " + std::to_string(report.duplicates) + ", moved: " + std::to_string(report.moved) +
           " (report: " + Printable(reportPath) + ")\n";
  } else {
    // A run writes its report only when it met a duplicate or a moved file.
    out += "  duplicates: 0, moved: 0\n";
  }
  return out;
}

}  // namespace vlctl
