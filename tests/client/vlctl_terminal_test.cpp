// vlctl import as a person sees it: on a real terminal (tmux, inside the
// service's namespace), with a converter slow enough for many redraws. The
// recorded bytes and the final screens are kept as test artefacts.
#include <gtest/gtest.h>

#include <filesystem>
#include <algorithm>
#include <regex>
#include <sstream>

#include "support/MediaFixtures.h"
#include "support/QrPicture.h"
#include "support/ServiceStage.h"

namespace {

namespace fs = std::filesystem;

void KeepArtefacts(const std::string& from) {
  const std::string dir = testutil::BinaryDir() + "/tests/artefacts";
  fs::create_directories(dir);
  for (const auto& e : fs::directory_iterator(from)) {
    if (!e.is_regular_file()) continue;  // the tmux socket
    std::error_code ec;
    fs::copy_file(e.path(), dir + "/vlctl-import-" + e.path().filename().string(),
                  fs::copy_options::overwrite_existing, ec);
  }
}

size_t Count(const std::string& text, const std::regex& re) {
  return std::distance(std::sregex_iterator(text.begin(), text.end(), re), std::sregex_iterator());
}

TEST(VlctlTerminalTest, ProgressIsOneLineRedrawnInPlaceThenTheSummaryAndCtrlCStops) {
  testutil::ServiceStage stage;
  fs::create_directories(stage.dir / "slowmedia");
  fs::create_directories(stage.dir / "slowmore");
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(testutil::MakeJpeg(stage.dir / ("slowmedia/IMG_000" + std::to_string(i) + ".jpg"), 30 + i, 20 + i));
    ASSERT_TRUE(testutil::MakeJpeg(stage.dir / ("slowmore/more_" + std::to_string(i) + ".jpg"), 40 + i, 20 + i));
  }
  // Thumbnails are made beside the walk, several at once: the run lasts at
  // least one converter's time, enough for eight redraws a quarter second apart.
  testutil::WriteFile(stage.dir / "slow", "2");
  const std::string out = stage.dir / "out";
  testutil::RunResult r = stage.Run({testutil::SourceDir() + "/tests/client/vlctl_tmux.sh",
                                     testutil::BinaryDir() + "/client/vlctl", stage.dir.path(), out});
  KeepArtefacts(out);
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err << stage.Diagnostics();

  // Followed to its end: one line redrawn in place ("\r", the line, an
  // erase to its end), never a new line between redraws, then the summary.
  const std::string bytes = testutil::ReadFile(out + "/follow.bytes");
  const std::regex redraw("\r\\d+/4 +\\d+%  \\d+\\.\\d files/s  [0-9:?]+ left[^\r\n]*\x1b\\[K");
  EXPECT_GE(Count(bytes, redraw), 5u) << bytes;
  // The terminal ends each line with "\r\n".
  const size_t first = bytes.find("(Ctrl-C stops it)\r\n\r") + 19;
  const size_t summary = bytes.find("Imported ");
  ASSERT_NE(first, std::string::npos) << bytes;
  ASSERT_NE(summary, std::string::npos) << bytes;
  EXPECT_EQ(bytes.substr(first, summary - first).find('\n'), std::string::npos) << "the progress scrolled";
  EXPECT_NE(bytes.find("IMG_000"), std::string::npos) << "no file name on the line";
  const std::string screen = testutil::ReadFile(out + "/follow.screen");
  EXPECT_NE(screen.find("importing " + stage.dir / "slowmedia" + " (Ctrl-C stops it)\nImported " +
                        stage.dir / "slowmedia"),
            std::string::npos)
      << screen;
  EXPECT_NE(screen.find(": 4 of 4 files looked at (4 media, 0 unknown)\n  new: 4 photos, 0 videos, 0 audio files\n"
                        "  already catalogued: 0\n  duplicates: 0, moved: 0\n  unknown files: 0\n  files read: 4 ("),
            std::string::npos)
      << screen;
  EXPECT_EQ(screen.find("files/s"), std::string::npos) << "the progress line stayed:\n" << screen;

  // The label tree alone: no generated month labels, no months table; both with --months.
  const std::string labels = testutil::ReadFile(out + "/labels.screen");
  EXPECT_NE(labels.find("(All files)"), std::string::npos) << labels;
  EXPECT_NE(labels.find("(Unlabelled)"), std::string::npos) << labels;
  EXPECT_EQ(labels.find("(unlabelled, "), std::string::npos) << labels;
  EXPECT_EQ(labels.find("Months (every file)"), std::string::npos) << labels;
  const std::string months = testutil::ReadFile(out + "/months.screen");
  EXPECT_NE(months.find("(unlabelled, "), std::string::npos) << months;
  EXPECT_NE(months.find("Months (every file):"), std::string::npos) << months;
  EXPECT_NE(screen.find("EXIT=0"), std::string::npos) << screen;

  // Ctrl-C asks the service to stop, says so and waits for the end.
  const std::string stopped = testutil::ReadFile(out + "/stop.screen");
  EXPECT_NE(stopped.find("stopping the import"), std::string::npos) << stopped;
  EXPECT_NE(stopped.find("Stopped the import of " + stage.dir / "slowmore"), std::string::npos) << stopped;
  EXPECT_NE(stopped.find("EXIT=130"), std::string::npos) << stopped;
  const std::string status = testutil::ReadFile(out + "/status-after-stop.txt");
  EXPECT_NE(status.find("import:     idle; the last import (" + stage.dir / "slowmore" + ")"), std::string::npos)
      << status;

  // At 40 columns every row of the listing fits its line (id, day, size,
  // name), newest first.
  const std::string narrow = testutil::ReadFile(out + "/narrow.screen");
  EXPECT_NE(narrow.find("ID  DATE"), std::string::npos) << narrow;
  EXPECT_NE(narrow.find("(the first 5; --limit 0 lists all)\nEXIT=0"), std::string::npos) << narrow;
  std::vector<std::string> dates;
  std::string line_;
  const std::regex row("^ *\\d+  (\\d{4}-\\d\\d-\\d\\d)  ");
  std::istringstream lines(narrow);
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    if (std::regex_search(line, m, row)) dates.push_back(m[1]);
  }
  EXPECT_EQ(dates.size(), 5u) << narrow;
  EXPECT_TRUE(std::is_sorted(dates.rbegin(), dates.rend())) << narrow;
  for (std::istringstream again(narrow); std::getline(again, line_);) EXPECT_LE(line_.size(), 40u) << line_;
  // The long listing waited in the pager until q.
  EXPECT_EQ(testutil::ReadFile(out + "/pager.screen").find("EXIT="), std::string::npos);
  EXPECT_NE(testutil::ReadFile(out + "/pager-after.screen").find("EXIT=0"), std::string::npos);

  // The QR code on the screen, drawn to a picture, decodes to the text printed below it.
  const std::string pair = testutil::ReadFile(out + "/pair.screen");
  std::smatch printed;
  ASSERT_TRUE(std::regex_search(pair, printed, std::regex("V:1;IP:10\\.77\\.0\\.1;PORT:1012;RCODE:[0-9A-F]{32};")))
      << pair;
  testutil::WriteFile(out + "/pair-screen.pgm", testutil::HalfBlocksToPgm(pair));
  testutil::RunResult decoded = testutil::Run({"zbarimg", "--raw", "-q", out + "/pair-screen.pgm"});
  KeepArtefacts(out);
  EXPECT_EQ(decoded.exit_code, 0) << decoded.err << pair;
  EXPECT_EQ(decoded.out, printed.str() + "\n");
}

}  // namespace

namespace {

size_t Occurrences(const std::string& text, const std::string& word) {
  size_t n = 0;
  for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
  return n;
}

// The catalogue commands while an import runs, on a real terminal: they all
// work, counts say "so far", and nothing asks to wait for the import's end.
// The import is held at its thumbnails by the stage's converter until the
// script removes the file "hold".
TEST(VlctlTerminalTest, CatalogueCommandsWorkWhileAnImportRuns) {
  testutil::ServiceStage stage;
  fs::create_directories(stage.dir / "livefirst");
  fs::create_directories(stage.dir / "livemore");
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(testutil::MakeJpeg(stage.dir / ("livefirst/first_" + std::to_string(i) + ".jpg"), 30 + i, 20 + i));
    ASSERT_TRUE(testutil::MakeJpeg(stage.dir / ("livemore/more_" + std::to_string(i) + ".jpg"), 50 + i, 20 + i));
  }
  const std::string out = stage.dir / "out";
  testutil::RunResult r = stage.Run({testutil::SourceDir() + "/tests/client/vlctl_live_tmux.sh",
                                     testutil::BinaryDir() + "/client/vlctl", stage.dir.path(), out});
  const std::string dir = testutil::BinaryDir() + "/tests/artefacts";
  fs::create_directories(dir);
  for (const char* name : {"live.screen", "status-live.txt", "status-still.txt", "wait.txt", "status-after.txt"}) {
    std::error_code ec;
    fs::copy_file(out + "/" + name, dir + "/vlctl-live-" + name, fs::copy_options::overwrite_existing, ec);
  }
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err << stage.Diagnostics();

  const std::string screen = testutil::ReadFile(out + "/live.screen");
  EXPECT_EQ(Occurrences(screen, "EXIT=0"), 12u) << screen;
  EXPECT_EQ(screen.find("try again"), std::string::npos) << screen;
  EXPECT_NE(screen.find("catalogue:  6 so far, importing: 6 photos, 0 videos, 0 audio, 0 other; 0 in the recycle bin"),
            std::string::npos)
      << screen;
  EXPECT_NE(screen.find("Sunrise"), std::string::npos) << screen;
  EXPECT_NE(screen.find("more_2.jpg"), std::string::npos) << "the files so far are listed\n" << screen;
  EXPECT_NE(screen.find("1 file deleted from the catalogue and the disk"), std::string::npos) << screen;
  const std::string still = testutil::ReadFile(out + "/status-still.txt");
  EXPECT_NE(still.find("catalogue:  5 so far, importing"), std::string::npos) << still;
  EXPECT_NE(testutil::ReadFile(out + "/wait.txt").find("EXIT=0"), std::string::npos) << testutil::ReadFile(out + "/wait.txt");
  const std::string after = testutil::ReadFile(out + "/status-after.txt");
  EXPECT_NE(after.find("catalogue:  5 photos, 0 videos, 0 audio, 0 other; 0 in the recycle bin"), std::string::npos)
      << after;
  EXPECT_FALSE(fs::exists(stage.dir / "livefirst/first_2.jpg")) << "deleted from the disk";
}

}  // namespace
