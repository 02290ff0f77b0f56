// GET /api/files/<id>/metadata: what the camera recorded, read from the file
// when the viewer asks, also while an import runs.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "filemeta/FileMeta.h"
#include "webgallery/GalleryEnv.h"

namespace {

using nlohmann::json;

// The gallery's handler object reads the files through the built library
// and the system's probe.
void UseBuiltReaders(gallerytest::GalleryEnv& g) {
  filemeta::FileMetaSetUp s;
  s.exiv.Init(testutil::BinaryDir() + "/libexiv");
  s.probe = "/usr/bin/ffprobe";
  g.env.core->UseMetaReader(std::make_unique<filemeta::FileMeta>(g.env.db, std::move(s)));
}

std::string Photo(const std::vector<std::string>& tags) {
  testutil::TempDir dir;
  const std::string p = dir / "p.jpg";
  EXPECT_TRUE(testutil::MakeJpeg(p, 40, 30));
  if (!tags.empty()) { EXPECT_TRUE(testutil::SetExif(p, tags)); }
  return testutil::ReadFile(p);
}

TEST(GalleryMetadataTest, AnswersTheCameraAlsoWhileAnImportRuns) {
  gallerytest::GalleryEnv g;
  UseBuiltReaders(g);
  const gallerytest::Added a = g.AddFile(
      "a.jpg",
      Photo({"set Exif.Image.Make Ascii <script>alert(1)</script>\x1b[31m", "set Exif.Photo.ExposureTime 1/250",
             "set Exif.GPSInfo.GPSLatitude 43/1 46/1 1056/100", "set Exif.GPSInfo.GPSLatitudeRef N",
             "set Exif.GPSInfo.GPSLongitude 11/1 15/1 144/10", "set Exif.GPSInfo.GPSLongitudeRef E"}),
      "2024-05-01 10:00:00");
  // The busy flag of the 33 methods does not stop a read of a file.
  g.env.impl.isLoadFile.store(true);
  testutil::HttpAnswer r = g.Get("/api/files/" + std::to_string(a.id) + "/metadata");
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.headers["content-type"], "application/json; charset=utf-8");
  EXPECT_NE(r.headers["content-security-policy"].find("default-src 'none'"), std::string::npos);
  const json m = json::parse(r.body);
  EXPECT_TRUE(m["read"].get<bool>());
  EXPECT_EQ(m["make"], "<script>alert(1)</script>\x1b[31m");
  // JSON writes the control character as an escape; no byte of it is raw.
  EXPECT_EQ(r.body.find('\x1b'), std::string::npos);
  EXPECT_EQ(m["exposure"], "1/250 s");
  EXPECT_EQ(m["pixelSize"], "40 \u00D7 30");
  EXPECT_EQ(m["place"]["text"], "43.77\u00B0 N, 11.25\u00B0 E");
  EXPECT_EQ(m["place"]["link"].get<std::string>().rfind("https://www.openstreetmap.org/?mlat=43.769600&mlon=11.254000", 0),
            0u);
}

TEST(GalleryMetadataTest, UnreadableAndUnknownFilesAreAnsweredClearly) {
  gallerytest::GalleryEnv g;
  UseBuiltReaders(g);
  const gallerytest::Added junk = g.AddFile("junk.jpg", "no picture here", "2024-05-01 10:00:00");
  testutil::HttpAnswer r = g.Get("/api/files/" + std::to_string(junk.id) + "/metadata");
  ASSERT_EQ(r.status, 200) << r.body;
  json m = json::parse(r.body);
  EXPECT_FALSE(m["read"].get<bool>());
  EXPECT_NE(m["why"].get<std::string>().find("cannot be read"), std::string::npos) << r.body;

  const gallerytest::Added gone = g.AddFile("gone.jpg", Photo({}), "2024-05-01 10:00:00");
  std::filesystem::remove(gone.original);
  r = g.Get("/api/files/" + std::to_string(gone.id) + "/metadata");
  ASSERT_EQ(r.status, 200) << r.body;
  m = json::parse(r.body);
  EXPECT_FALSE(m["read"].get<bool>());
  EXPECT_EQ(m["why"].get<std::string>(), "not found at " + gone.original) << r.body;

  r = g.Get("/api/files/999/metadata");
  EXPECT_EQ(r.status, 404) << r.body;
  r = g.Post("/api/files/" + std::to_string(junk.id) + "/metadata", "{}");
  EXPECT_EQ(r.status, 405) << r.body;
}

}  // namespace
