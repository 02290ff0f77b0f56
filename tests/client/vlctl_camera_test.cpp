// vlctl show as a person sees it on a terminal (tmux, inside the service's
// namespace): what the camera recorded, with a photo whose camera texts hold
// markup and terminal escapes. The screens and bytes are kept as artefacts.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/MediaFixtures.h"
#include "support/ServiceStage.h"

namespace {

namespace fs = std::filesystem;

// Copies the regular files of the output folder to a place that outlives the stage, each with a
// prefix to its name. Copy errors go into ec and are dropped, so a failed copy does not fail the
// test.
void KeepArtefacts(const std::string& from) {
  const std::string dir = testutil::BinaryDir() + "/tests/artefacts";
  fs::create_directories(dir);
  for (const auto& e : fs::directory_iterator(from)) {
    if (!e.is_regular_file()) continue;  // the tmux socket
    std::error_code ec;
    fs::copy_file(e.path(), dir + "/vlctl-camera-" + e.path().filename().string(),
                  fs::copy_options::overwrite_existing, ec);
  }
}

// The screen of the file whose name row names `name`.
std::string ScreenOf(const std::string& out, const std::string& name, std::string* bytes) {
  // The stage holds three media files, so the ids are 1 to 3. Which file got which id is not
  // assumed; the screen is found by its name row.
  for (int id = 1; id <= 3; ++id) {
    const std::string screen = testutil::ReadFile(out + "/show-" + std::to_string(id) + ".screen");
    // The space before and the line break after the name make it match as a whole value at a
    // line's end, not as part of a longer name.
    if (screen.find("name ") != std::string::npos && screen.find(" " + name + "\n") != std::string::npos) {
      *bytes = testutil::ReadFile(out + "/show-" + std::to_string(id) + ".bytes");
      return screen;
    }
  }
  // No screen matched; bytes then keeps whatever it held before.
  return "";
}

// The value of the row `key` of a record's screen, or "(none)".
std::string Row(const std::string& screen, const std::string& key) {
  size_t at = 0;
  while (at < screen.size()) {
    const size_t end = screen.find('\n', at);
    // The last line may lack a line break; it is then taken up to the end of the text.
    const std::string line = screen.substr(at, end == std::string::npos ? std::string::npos : end - at);
    // The space after the key keeps a longer word that begins with the same letters from matching.
    if (line.compare(0, key.size() + 1, key + " ") == 0) {
      const size_t v = line.find_first_not_of(' ', key.size());
      // A row without a value gives an empty string, which stays distinct from the "(none)" of an
      // absent row.
      return v == std::string::npos ? "" : line.substr(v);
    }
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return "(none)";
}

TEST(VlctlCameraTest, ShowGivesTheCameraWithHostileTextsEscaped) {
  testutil::ServiceStage stage;
  const std::string media = stage.dir / "media";
  fs::create_directories(media);
  ASSERT_TRUE(testutil::MakeJpeg(media + "/xss.jpg", 40, 30));
  // Markup, a colour escape, a window-title escape, a bell and a tab, spread over the three texts
  // that make up the camera and lens rows.
  ASSERT_TRUE(testutil::SetExif(media + "/xss.jpg",
                                {"set Exif.Image.Make Ascii <script>alert(1)</script>\x1b[31mRED\x07",
                                 "set Exif.Image.Model Ascii <img src=x onerror=alert(2)>\x1b]0;owned\x07",
                                 "set Exif.Photo.LensModel Ascii lens\tone"}));
  ASSERT_TRUE(testutil::MakeJpeg(media + "/camera.jpg", 64, 48));
  ASSERT_TRUE(testutil::SetExif(media + "/camera.jpg",
                                {"set Exif.Image.Make FUJIFILM", "set Exif.Image.Model X-T3",
                                 "set Exif.Photo.ExposureTime 1/500", "set Exif.Photo.FNumber 56/10",
                                 "set Exif.Photo.ISOSpeedRatings 160", "set Exif.Photo.FocalLength 23/1",
                                 "set Exif.Image.Orientation 6", "set Exif.GPSInfo.GPSLatitude 35/1 39/1 0/1",
                                 "set Exif.GPSInfo.GPSLatitudeRef N", "set Exif.GPSInfo.GPSLongitude 139/1 42/1 0/1",
                                 "set Exif.GPSInfo.GPSLongitudeRef E"}));
  ASSERT_TRUE(testutil::MakeVideo(media + "/clip.mp4", 2.5, 64, 48));
  const std::string out = stage.dir / "out";
  // The script leaves three files for each id in out: show-N.screen, show-N.bytes and show-N.json.
  // The checks below read nothing else of the run but its exit code.
  testutil::RunResult r = stage.Run({testutil::SourceDir() + "/tests/client/vlctl_camera_tmux.sh",
                                     testutil::BinaryDir() + "/client/vlctl", media, out});
  // Before the assertion, which would leave the test at once, so that a failed run keeps its
  // screens too.
  KeepArtefacts(out);
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err << stage.Diagnostics();

  std::string bytes;
  const std::string xss = ScreenOf(out, "xss.jpg", &bytes);
  ASSERT_FALSE(xss.empty()) << r.out;
  // The doubled backslashes stand for single ones on the screen: the escape byte has to arrive as
  // the four characters \x1b. The markup stays as it is, since a terminal gives it no meaning.
  EXPECT_EQ(Row(xss, "camera"), "<script>alert(1)</script>\\x1b[31mRED\\x07 <img src=x onerror=alert(2)>\\x1b]0;owned\\x07")
      << xss;
  EXPECT_EQ(Row(xss, "lens"), "lens\\tone") << xss;
  // The file's escapes never reached the terminal as escapes.
  EXPECT_EQ(bytes.find("\x1b[31mRED"), std::string::npos);
  // The raw bytes are searched as well, because a screen capture shows the text left after the
  // terminal has acted on an escape.
  EXPECT_EQ(bytes.find("\x1b]0;owned"), std::string::npos);
  EXPECT_EQ(bytes.find('\x07'), std::string::npos);
  EXPECT_NE(xss.find("EXIT=0"), std::string::npos) << xss;

  // Overwrites bytes, so the checks on the first photo's bytes have to stand above.
  const std::string camera = ScreenOf(out, "camera.jpg", &bytes);
  // Worked out from the tags set above: 56/10 gives f/5.6, 35 degrees 39 minutes is 35 + 39/60 =
  // 35.65, and 139 degrees 42 minutes is 139.70. The pixels stay 64 by 48 as stored; the rotation
  // is told in its own row and does not swap them.
  const std::pair<const char*, const char*> rows[] = {
      {"camera", "FUJIFILM X-T3"},
      {"exposure", "1/500 s"},
      {"aperture", "f/5.6"},
      {"iso", "160"},
      {"focal length", "23 mm"},
      {"pixels", "64 \u00D7 48"},
      {"orientation", "rotated 90\u00B0 clockwise"},
      {"place", "35.65\u00B0 N, 139.70\u00B0 E"},
      {"map", "https://www.openstreetmap.org/?mlat=35.650000&mlon=139.700000#map=15/35.650000/139.700000"},
  };
  for (const auto& [key, value] : rows) EXPECT_EQ(Row(camera, key), value) << camera;
  const std::string video = ScreenOf(out, "clip.mp4", &bytes);
  EXPECT_EQ(Row(video, "length"), "2.5 s") << video;
  EXPECT_EQ(Row(video, "pixels"), "64 \u00D7 48") << video;
  // A video without camera tags has no camera row at all, not an empty one.
  EXPECT_EQ(Row(video, "camera"), "(none)") << video;

  // --json carries the record under the interface's names.
  bool sawJson = false;
  for (int id = 1; id <= 3; ++id) {
    const std::string json = testutil::ReadFile(out + "/show-" + std::to_string(id) + ".json");
    if (json.find("\"Make\":\"<script>alert(1)</script>\\u001b[31mRED\\u0007\"") != std::string::npos) sawJson = true;
  }
  EXPECT_TRUE(sawJson);
}

}  // namespace
