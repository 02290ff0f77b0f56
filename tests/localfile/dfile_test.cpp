#include "localfile/dfile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "support/TestUtil.h"

using localfile::duplicateFile;
using localfile::fileItem;

namespace {

using datalayer::FileAttr;

duplicateFile NewReport() {
  duplicateFile d;
  d.Name = "duplicateFile";
  d.Ver = "1.0";
  d.SrcRootPath = "/srv/photos";
  d.BeginTime = "2018-04-04 09:05:00";
  d.EndTime = "2018-04-04 09:06:01";
  return d;
}

std::string Marks(const duplicateFile& d, size_t group) {
  std::string s;
  for (const auto& f : d.Files[group].FileList) s += f.Name + "=" + f.Reserve + " ";
  return s;
}

int CountEntries(const std::string& dir) {
  int n = 0;
  for (auto it = std::filesystem::directory_iterator(dir); it != std::filesystem::directory_iterator();
       ++it)
    ++n;
  return n;
}

}  // namespace

TEST(DfileTest, EncodesTheExactText) {
  duplicateFile d = NewReport();
  d.TotalMediaFiles = 3;
  d.TotalImageFiles = 2;
  d.TotalVideoFiles = 1;
  d.TotalAudioFiles = 0;
  d.TotalUnknownFiles = -1;
  d.UpdateFileItem("ABCD", {"a.jpg", FileAttr::kImage, "/srv/photos/a.jpg", "ok"});
  d.UpdateFileItem("ABCD", {"b<&>\"\\.jpg", FileAttr::kImage, "/x\\y/b\n\x01.jpg", "no"});
  EXPECT_EQ(d.EncodeJSON(),
            "{\"name\":\"duplicateFile\",\"detail\":\"\",\"ver\":\"1.0\",\"srcpath\":\"/srv/photos\","
            "\"startreason\":\"\",\"begintime\":\"2018-04-04 09:05:00\","
            "\"endtime\":\"2018-04-04 09:06:01\",\"totalmediafiles\":3,\"totalimagefiles\":2,"
            "\"totalvideofiles\":1,\"totalaudiofiles\":0,\"totalunknownfiles\":-1,"
            "\"files\":[{\"filemd5\":\"ABCD\",\"filelist\":["
            "{\"name\":\"a.jpg\",\"type\":1,\"path\":\"/srv/photos/a.jpg\",\"reserve\":\"ok\"},"
            "{\"name\":\"b\\u003c\\u0026\\u003e\\\"\\\\.jpg\",\"type\":1,"
            "\"path\":\"/x\\\\y/b\\n\\u0001.jpg\",\"reserve\":\"no\"}]}],"
            "\"unknownfiles\":null}");

  d.AddUnknownFileItem({"n.xyz", FileAttr::kUnknown, "/srv/photos/n.xyz", "no"});
  const std::string json = d.EncodeJSON();
  EXPECT_NE(json.find(",\"unknownfiles\":[{\"name\":\"n.xyz\",\"type\":100,"
                      "\"path\":\"/srv/photos/n.xyz\",\"reserve\":\"no\"}]}"),
            std::string::npos)
      << json;
}

TEST(DfileTest, NamesOfAnyBytesStayValidJson) {
  // Valid multi-byte UTF-8 is kept as it is; invalid bytes (a lone 0xff, a cut
  // sequence, an encoded surrogate, an overlong form) become \ufffd, and the
  // line separators are escaped.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"\xc3\xa9\xe4\xb8\xad\xf0\x9f\x93\xb7", "\xc3\xa9\xe4\xb8\xad\xf0\x9f\x93\xb7"},
      {"a\xff" "b", "a\\ufffdb"},
      {"\xe4\xb8", "\\ufffd\\ufffd"},
      {"\xed\xa0\x80", "\\ufffd\\ufffd\\ufffd"},
      {"\xc0\xaf", "\\ufffd\\ufffd"},
      {"\xe2\x80\xa8\xe2\x80\xa9", "\\u2028\\u2029"},
  };
  for (const auto& [name, want] : cases) {
    duplicateFile d = NewReport();
    d.UpdateFileItem("M", {name, FileAttr::kImage, "/p", "ok"});
    EXPECT_NE(d.EncodeJSON().find("{\"name\":\"" + want + "\",\"type\""), std::string::npos)
        << want;
  }
}

TEST(DfileTest, GroupsAndMarks) {
  duplicateFile d = NewReport();
  EXPECT_EQ(d.Length(), 0);
  // Catalogued A kept, later copy B not; then an earlier copy C takes over.
  d.UpdateFileItem("0A1B", {"A.jpg", FileAttr::kImage, "/r/A.jpg", "ok"});
  d.UpdateFileItem("0A1B", {"B.jpg", FileAttr::kImage, "/r/B.jpg", "no"});
  d.UpdateFileItem("0a1b", {"A.jpg", FileAttr::kImage, "/r/A.jpg", "no"});
  d.UpdateFileItem("0A1B", {"C.jpg", FileAttr::kImage, "/r/C.jpg", "ok"});
  // Another content opens a second group.
  d.UpdateFileItem("FFFF", {"v.mp4", FileAttr::kVideo, "/r/v.mp4", "ok"});
  // The same name at another path is another item; the same name and path
  // only changes its mark.
  d.UpdateFileItem("FFFF", {"v.mp4", FileAttr::kVideo, "/r/sub/v.mp4", "no"});
  d.UpdateFileItem("FFFF", {"v.mp4", FileAttr::kVideo, "/r/v.mp4", "no"});

  ASSERT_EQ(d.Length(), 2);
  EXPECT_EQ(d.Files[0].FileMd5, "0A1B");
  EXPECT_EQ(Marks(d, 0), "A.jpg=no B.jpg=no C.jpg=ok ");
  EXPECT_EQ(Marks(d, 1), "v.mp4=no v.mp4=no ");
  EXPECT_EQ(d.Files[1].FileList[1].Path, "/r/sub/v.mp4");
}

// Among many groups each item reaches its own group, whatever the case of
// the digest it comes with, and groups stay in the order they were opened.
TEST(DfileTest, ManyGroupsEachFoundIgnoringCase) {
  duplicateFile d = NewReport();
  const int kGroups = 40;
  auto digest = [](int i, bool lower) {
    char buf[40];
    std::snprintf(buf, sizeof buf, lower ? "%08xabcdef%018x" : "%08XABCDEF%018X", i * 7919, i);
    return std::string(buf);
  };
  for (int i = 0; i < kGroups; ++i) d.UpdateFileItem(digest(i, i % 2 == 0), {"a", FileAttr::kImage, "/a" + std::to_string(i), "ok"});
  for (int i = kGroups - 1; i >= 0; --i) d.UpdateFileItem(digest(i, i % 2 != 0), {"b", FileAttr::kImage, "/b" + std::to_string(i), "no"});
  d.UpdateFileItem(digest(7, false), {"a", FileAttr::kImage, "/a7", "no"});
  d.UpdateFileItem(digest(8, false), {"a", FileAttr::kImage, "/A8", "no"});  // another path: another item
  ASSERT_EQ(d.Length(), kGroups);
  for (int i = 0; i < kGroups; ++i) {
    const auto& g = d.Files[static_cast<size_t>(i)];
    EXPECT_EQ(g.FileMd5, digest(i, i % 2 == 0)) << i;  // as first given
    std::string want = i == 7 ? "a=no b=no " : i == 8 ? "a=ok b=no a=no " : "a=ok b=no ";
    EXPECT_EQ(Marks(d, static_cast<size_t>(i)), want) << i;
    EXPECT_EQ(g.FileList[1].Path, "/b" + std::to_string(i)) << i;
  }
}

TEST(DfileTest, WriteReplacesTheWholeFile) {
  testutil::TempDir app;
  const std::string file = app / "dfile/dfile.json";
  testutil::WriteFile(file, std::string(10000, 'x'));

  duplicateFile d = NewReport();
  d.UpdateFileItem("M", {"a", FileAttr::kImage, "/a", "ok"});
  ASSERT_TRUE(localfile::WriteDuplicateFileReport(app.path(), d).ok());
  EXPECT_EQ(testutil::ReadFile(file), d.EncodeJSON());
  // Only the report is left in the folder: no temporary file.
  EXPECT_EQ(CountEntries(app / "dfile"), 1);

  // A missing folder is made, with its parents.
  testutil::TempDir other;
  ASSERT_TRUE(localfile::WriteDuplicateFileReport(other / "deep/app", d).ok());
  EXPECT_EQ(testutil::ReadFile(other / "deep/app/dfile/dfile.json"), d.EncodeJSON());
}

TEST(DfileTest, WriteFailuresLeaveWhatWasThere) {
  duplicateFile d = NewReport();
  d.UpdateFileItem("M", {"a", FileAttr::kImage, "/a", "ok"});

  // A folder where the report should be.
  testutil::TempDir app;
  std::filesystem::create_directories(app / "dfile/dfile.json/keep");
  EXPECT_TRUE(localfile::WriteDuplicateFileReport(app.path(), d));
  EXPECT_TRUE(testutil::Exists(app / "dfile/dfile.json/keep"));
  EXPECT_EQ(CountEntries(app / "dfile"), 1);

  // A file where the folder should be.
  testutil::TempDir app2;
  testutil::WriteFile(app2 / "dfile", "not a folder");
  EXPECT_TRUE(localfile::WriteDuplicateFileReport(app2.path(), d));
  EXPECT_EQ(testutil::ReadFile(app2 / "dfile"), "not a folder");
}
