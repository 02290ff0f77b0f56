/*
 * Checks what the client tells about an import: the live line and the log record while it runs,
 * then the summary and exit code at its end. At() builds the progress snapshots that the line,
 * record and summary tests feed in. The counts of duplicates and moved files come from a separate
 * JSON report, which CountReport reads and which is tested here with generated documents.
 */
#include "Progress.h"

#include <gtest/gtest.h>

#include "Text.h"

namespace vlctl {
namespace {

// A snapshot of a running import, with only the media counts and the current file set; the summary
// test changes State and adds the rest itself.
RPCService::FileLoadPrcInfo At(int done, int total, std::string current) {
  RPCService::FileLoadPrcInfo p;
  p.State = 1;
  p.ProcMediaFiles = done;
  p.TotalMediaFiles = total;
  p.SrcRootPath = "/srv/photos";
  p.CurrentFileName = std::move(current);
  return p;
}

TEST(VlctlProgressTest, LineAndRecord) {
  struct {
    int done, total;
    // Seconds since the start, from which rate and time left follow: 120 files in 10 s are 12.0
    // files/s, and the 380 still to do take 31.7 s, shown as 0:32. With no file done there is no
    // rate, so the time left is "?".
    double elapsed;
    // The limit counts terminal cells with the ellipsis included: at 40, the fixed part takes 35,
    // which leaves "a-ve" and the ellipsis for the name.
    size_t width;
    std::string current;
    const char* want;
  } cases[] = {
      {120, 500, 10, 80, "/srv/photos/2021/IMG_0042.jpg", "120/500   24%  12.0 files/s  0:32 left  IMG_0042.jpg"},
      {0, 500, 2, 80, "", "0/500    0%  0.0 files/s  ? left"},
      {500, 500, 25, 80, "/srv/photos/z.jpg", "500/500  100%  20.0 files/s  0:00 left  z.jpg"},
      {0, 0, 3, 80, "", "counting files  0:03"},
      // The name is cut to the width; a name that holds a line break cannot break the line.
      {1, 2, 1, 40, "/p/a-very-long-file-name-that-does-not-fit.jpg", "1/2   50%  1.0 files/s  0:01 left  a-ve\u2026"},
      {1, 2, 1, 80, "/p/new\nline.jpg", "1/2   50%  1.0 files/s  0:01 left  new\\nline.jpg"},
      {1, 2, 1, 20, "/p/a.jpg", "1/2   50%  1.0 file\u2026"},
  };
  for (const auto& c : cases) {
    const std::string line = ProgressLine(At(c.done, c.total, c.current), c.elapsed, c.width);
    EXPECT_EQ(line, c.want);
    EXPECT_LE(DisplayWidth(line), c.width);
    // A raw line break or escape in the line would move the cursor and spoil a line that is
    // redrawn in place.
    EXPECT_EQ(line.find_first_of("\r\n\x1b"), std::string::npos);
  }
  // The record has no width limit and gives the full path, where the line shows just the file
  // name.
  EXPECT_EQ(ProgressRecord(At(120, 500, "/srv/photos/a.jpg"), 10),
            "importing: 120 of 500 files (24%), 12.0 files/s, 0:32 left, at /srv/photos/a.jpg");
  EXPECT_EQ(Clock(59.4), "0:59");
  // 3723 s is 1 h, 2 min and 3 s; below an hour the hours are left out.
  EXPECT_EQ(Clock(3723), "1:02:03");
}

TEST(VlctlProgressTest, ReportCounts) {
  // A printf template, filled with the path's last part and the "reserve" value; the name stays
  // a.jpg because the counts do not depend on it.
  const std::string item = R"({"name":"a.jpg","type":1,"path":"/p/%s","reserve":"%s"})";
  auto group = [&](std::vector<std::pair<std::string, std::string>> items) {
    std::string g = R"({"filemd5":"X","filelist":[)";
    for (size_t i = 0; i < items.size(); ++i) {
      char text[256];
      std::snprintf(text, sizeof text, item.c_str(), items[i].first.c_str(), items[i].second.c_str());
      g += (i ? "," : "") + std::string(text);
    }
    return g + "]}";
  };
  struct {
    std::string groups;
    // The place of a "no" in its group decides: after the "ok" entry it is a duplicate, before it
    // a moved file. So old/no, new/ok, copy/no gives one of each, and a lone "ok" gives neither.
    // Groups are added up.
    int64_t duplicates, moved;
  } cases[] = {
      {"", 0, 0},
      {group({{"a", "ok"}, {"b", "no"}}), 1, 0},
      {group({{"a", "ok"}, {"b", "no"}, {"c", "no"}}), 2, 0},
      {group({{"old", "no"}, {"new", "ok"}}), 0, 1},
      {group({{"old", "no"}, {"new", "ok"}, {"copy", "no"}}), 1, 1},
      {group({{"a", "ok"}, {"b", "no"}}) + "," + group({{"old", "no"}, {"new", "ok"}}), 1, 1},
      {group({{"a", "ok"}}), 0, 0},
  };
  for (const auto& c : cases) {
    const std::string doc = R"({"name":"dfile","srcpath":"/p","files":[)" + c.groups + R"(],"unknownfiles":null})";
    ReportCounts r = CountReport(doc);
    EXPECT_TRUE(r.read) << doc;
    EXPECT_EQ(r.srcPath, "/p");
    EXPECT_EQ(r.duplicates, c.duplicates) << doc;
    EXPECT_EQ(r.moved, c.moved) << doc;
  }
  // A report that cannot be used must yield zero counts, not a crash or a partial number.
  for (const char* bad : {"", "not json", "[]", "{\"files\":3}"}) {
    ReportCounts r = CountReport(bad);
    EXPECT_EQ(r.duplicates + r.moved, 0) << bad;
  }
  // read lets a caller tell an unreadable report from one that truly has no duplicates.
  EXPECT_FALSE(CountReport("not json").read);
}

TEST(VlctlProgressTest, SummaryTellsWhatTheRunDidAndTheExitCode) {
  RPCService::FileLoadPrcInfo p = At(94, 94, "");
  p.State = 0;
  p.TotalUnknownFiles = 5;
  p.ProcUnknownFiles = 5;
  p.TaskResultFile = "/stage/dfile/dfile.json";
  RPCService::ImportOutcome o;
  o.SrcRootPath = "/srv/photos";
  o.NewImageFiles = 280;
  o.NewVideoFiles = 1;
  o.AlreadyCatalogued = 9;
  o.Duplicates = 4;
  o.UnknownFiles = 5;
  // 65 is the elapsed time in seconds, shown as 1:05. The 99 files are the 94 media files and the
  // 5 unknown ones added together.
  EXPECT_EQ(Summary(p, o, 65, false),
            "Imported /srv/photos in 1:05: 99 of 99 files looked at (94 media, 5 unknown)\n"
            "  new: 280 photos, 1 video, 0 audio files\n"
            "  already catalogued: 9\n"
            "  duplicates: 4, moved: 0 (report: /stage/dfile/dfile.json)\n"
            "  unknown files: 5\n"
            "  files read: 0 (0 B)\n"
            "  skipped: 0 folders, 0 links, 0 files\n"
            "  thumbnails not made: 0\n");
  EXPECT_EQ(ImportExitCode(o, false), 0);
  // The second argument alone turns a clean outcome's code from 0 into 130, the shell's usual code
  // for an end by Ctrl-C.
  EXPECT_EQ(ImportExitCode(o, true), 130);
  // A reread says what it mended, right after the files it found catalogued.
  RPCService::ImportOutcome reread = o;
  reread.Reread = 1;
  reread.DatesMended = 7;
  reread.PlacesAdded = 1;
  EXPECT_NE(Summary(p, reread, 65, false).find("  already catalogued: 9\n  dates mended: 7, places added: 1\n"
                                               "  duplicates: 4"),
            std::string::npos);
  // The total of the three kinds set below: 1 folder, 2 links and 1 special file, which the
  // summary's "skipped" line counts as a file.
  o.SkippedEntries = 4;
  o.SkippedFolders = 1;
  o.SkippedLinks = 2;
  o.SpecialFiles = 1;
  o.SkippedPaths = "/srv/photos/locked: Permission denied";
  o.ThumbnailsNotMade = 2;
  o.FirstThumbnailFailure = "bad.jpg: not a picture";
  const std::string skipped = Summary(p, o, 3, false);
  EXPECT_NE(skipped.find("  skipped: 1 folder, 2 links, 1 file\n    /srv/photos/locked: Permission denied\n"
                         "  special files (pipes, sockets, devices), never read: 1\n"),
            std::string::npos)
      << skipped;
  EXPECT_NE(skipped.find("  thumbnails not made: 2 (first: bad.jpg: not a picture)\n"), std::string::npos) << skipped;
  EXPECT_EQ(ImportExitCode(o, false), 1);
  // Cleared so that the skipped entries cannot be what gives exit code 1 in the next check.
  o.SkippedEntries = 0;
  o.EndError = "cannot read /srv/photos";
  // rfind with position 0 only matches at the start, so this asks for the summary's first words.
  EXPECT_EQ(Summary(p, o, 3, false).rfind("The import ended early: /srv/photos", 0), 0u);
  EXPECT_EQ(ImportExitCode(o, false), 1);
  // Cleared as well, so that the "Stopped" wording is seen without an end error beside it.
  o.EndError.clear();
  o.Stopped = 1;
  EXPECT_EQ(Summary(p, o, 3, false).rfind("Stopped the import of /srv/photos", 0), 0u);
  EXPECT_EQ(ImportExitCode(o, false), 1);
}

}  // namespace
}  // namespace vlctl
