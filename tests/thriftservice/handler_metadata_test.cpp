// GetFileMetadata: what the camera recorded, for vlctl, answered also while
// an import runs.
#include <gtest/gtest.h>

#include <filesystem>

#include "filemeta/FileMeta.h"
#include "support/MediaFixtures.h"
#include "thriftservice/HandlerEnv.h"

namespace {

// The returned Error stays empty in all three lookups; the outcome travels in Result instead: 0
// for a.jpg, 1 for a file gone from disk, 2 for an id with no row. The import flag is set before
// the first lookup, so all of them run in the busy state.
TEST(HandlerMetadataTest, AnswersWhileBusyAndSaysWhyWhenNotRead) {
  handlertest::HandlerEnv env;
  const std::string root = env.work / "media";
  std::filesystem::create_directories(root);
  int64_t rootId = 0;
  ASSERT_FALSE(env.db.SaveFileRootPath(root, env.work / "thumbs", &rootId));
  ASSERT_TRUE(testutil::MakeJpeg(root + "/a.jpg", 30, 20));
  ASSERT_TRUE(testutil::SetExif(root + "/a.jpg", {"set Exif.Image.Make Pentax", "set Exif.Photo.FNumber 4/1"}));
  auto add = [&](const std::string& name) {
    datalayer::MediaFileRecord r;
    r.FileTypeId = 2;
    r.RootPathId = rootId;
    r.FilePath = "/" + name;
    r.FileName = name;
    r.CreateTime = r.ModifyTime = "2024-05-01 10:00:00";
    // Gives each row its own 32-character value: 31 times C plus the first letter of the name, so
    // a.jpg ends in a and b.jpg in b.
    r.FileMD5 = std::string(31, 'C') + name.substr(0, 1);
    int64_t id = 0;
    EXPECT_FALSE(env.db.InsertFileInfo(r, &id));
    return static_cast<int32_t>(id);
  };
  // Both names get a row, but only a.jpg was made on disk.
  const int32_t a = add("a.jpg"), gone = add("b.jpg");
  filemeta::FileMetaSetUp s;
  s.exiv.Init(testutil::BinaryDir() + "/libexiv");
  // The set-up is moved into the reader, so s must not be used afterwards.
  env.core->UseMetaReader(std::make_unique<filemeta::FileMeta>(env.db, std::move(s)));
  env.impl.isLoadFile.store(true);  // an import runs

  std::optional<RPCService::FileMetadata> m;
  ASSERT_FALSE(env.impl.GetFileMetadata(a, &m));
  ASSERT_TRUE(m);
  EXPECT_EQ(m->Result, 0) << m->Error;
  EXPECT_EQ(m->FileId, a);
  EXPECT_EQ(m->Kind, "photo");
  EXPECT_EQ(m->Make, "Pentax");
  // The stored fraction 4/1 comes out as f/4.
  EXPECT_EQ(m->Aperture, "f/4");
  EXPECT_EQ(m->Width, 30);
  EXPECT_EQ(m->PixelSize, "30 \u00D7 20");
  EXPECT_EQ(m->HasPlace, 0);
  EXPECT_EQ(m->LengthMs, -1);

  ASSERT_FALSE(env.impl.GetFileMetadata(gone, &m));
  EXPECT_EQ(m->Result, 1);
  // Gone from the disk: said with the path, in place of a failed read.
  EXPECT_EQ(m->Error.rfind("not found at /", 0), 0u) << m->Error;
  EXPECT_NE(m->Error.find("/b.jpg"), std::string::npos) << m->Error;
  ASSERT_FALSE(env.impl.GetFileMetadata(4242, &m));
  EXPECT_EQ(m->Result, 2);
  EXPECT_EQ(m->FileId, 4242);
}

}  // namespace
