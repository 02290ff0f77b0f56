// An import knows a file it has read before by a look at it: a file whose
// size, times, inode and file system are those recorded is not read again,
// and the outcome is the one a full read gives. Anything else is read.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "datalayer/database.h"
#include "datalayer/looks.h"
#include "datalayer/passphrase.h"
#include "localfile/fileprocess.h"
#include "process/SvcConf.h"
#include "support/CatalogueFixture.h"
#include "support/MediaFixtures.h"
#include "support/TestUtil.h"

namespace {

using localfile::LoadCounter;
using localfile::LoadProgress;
namespace fs = std::filesystem;

// The catalogue, its engine and their folders, with a service that can be
// stopped and started again on the same files.
class LookEnv {
 public:
  explicit LookEnv(const std::string& media = "") {
    media_ = media.empty() ? work.path() + "/media" : media;
    thumbs = work.path() + "/thumbs";
    app = work.path() + "/app";
    fs::create_directories(media_);
    fs::create_directories(app);
    // Files of type "mpa" are renamed to ".mp3" by the import.
    EXPECT_FALSE(cat.Exec("INSERT INTO FileType(FileTypeId, FileAttr, FileType, FileThumb, FileChangeType, "
                          "ChangedExtName, FileTypeName, FileExName, FileTypeDetail) "
                          "VALUES (31,4,4,0,1,'mp3','MPEG audio','mpa','')"));
    Start();
  }
  ~LookEnv() { Stop(); }

  void Start() {
    db = std::make_unique<datalayer::VelmoraDB>();
    db->SetKeyBase(cat.dir().path());
    Error err = db->Init(cat.path());
    EXPECT_FALSE(err) << err.message();
    conf = std::make_unique<process::SvcConf>();
    conf->SetThumbRootPath(thumbs);
    tp = std::make_unique<localfile::ThumbProcess>();
    tp->Init(testutil::kConvert, testutil::kFfmpeg, *conf, *db);
    tp->ExivDll.Init(testutil::BinaryDir() + "/libexiv");
    tp->AppCurPath = app;
  }
  void Stop() {
    tp.reset();
    conf.reset();
    db.reset();
  }
  void Restart() {
    Stop();
    Start();
  }

  LoadProgress Run(const localfile::LoadOptions& options = localfile::LoadOptions()) {
    Error err = tp->StartLoadFiles(1, media_, "", options);
    EXPECT_FALSE(err) << err.message();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    while (tp->IsStartLoadFiles()) {
      if (std::chrono::steady_clock::now() > deadline) {
        ADD_FAILURE() << "the run does not end";
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return tp->GetProgress();
  }

  std::string StorePath() const { return datalayer::VelmoraDB::LookStorePath(cat.path()); }
  const std::string& media() const { return media_; }

  testutil::CatalogueFixture cat;
  testutil::TempDir work;
  std::string thumbs, app;
  std::unique_ptr<datalayer::VelmoraDB> db;
  std::unique_ptr<process::SvcConf> conf;
  std::unique_ptr<localfile::ThumbProcess> tp;

 private:
  std::string media_;
};

timespec MtimeOf(const std::string& path) {
  struct stat st;
  EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
  return st.st_mtim;
}

void SetMtime(const std::string& path, const timespec& t) {
  timespec ts[2] = {t, t};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), ts, 0), 0) << path;
}

// Content of `n` bytes, different for each `seed`.
std::string Content(char seed, size_t n = 20000) {
  std::string s(n, seed);
  for (size_t i = 0; i < n; i += 97) s[i] = static_cast<char>(seed + i % 7);
  return s;
}

struct LookCase {
  const char* name;
  const char* file;  // below the media folder, before the first import
  // Between the two imports; may restart the service.
  std::function<void(LookEnv& env, const std::string& path)> change;
  LoadCounter outcome;  // grows by 1 in the second import
  int64_t filesRead;    // in the second import
  int64_t bytesRead;
};

class LookTable : public ::testing::TestWithParam<LookCase> {};

TEST_P(LookTable, OutcomeAndBytesRead) {
  const LookCase& c = GetParam();
  LookEnv env;
  const std::string path = env.media() + "/" + c.file;
  testutil::WriteFile(path, Content('a'));
  LoadProgress first = env.Run();
  ASSERT_EQ(first.NewAudioFiles, 1);
  ASSERT_EQ(first.FilesRead, 1);
  ASSERT_EQ(first.BytesRead, 20000);

  const std::string now = fs::exists(path) ? path : env.media() + "/a.mp3";
  c.change(env, now);
  LoadProgress second = env.Run();
  EXPECT_EQ(second.*c.outcome, 1) << c.name;
  EXPECT_EQ(second.NewAudioFiles + second.AlreadyCatalogued + second.MovedFiles + second.Duplicates, 1) << c.name;
  EXPECT_EQ(second.FailedFiles, 0) << c.name;
  EXPECT_EQ(second.FilesRead, c.filesRead) << c.name;
  EXPECT_EQ(second.BytesRead, c.bytesRead) << c.name;

  // A third import of the same files reads nothing: the second kept the looks.
  LoadProgress third = env.Run();
  EXPECT_EQ(third.FilesRead, 0) << c.name;
  EXPECT_EQ(third.AlreadyCatalogued, second.AlreadyCatalogued + second.NewAudioFiles + second.MovedFiles)
      << c.name;
}

const LookCase kCases[] = {
    {"same", "a.mp3", [](LookEnv&, const std::string&) {}, &LoadProgress::AlreadyCatalogued, 0, 0},
    {"touched", "a.mp3",
     [](LookEnv&, const std::string& p) {
       timespec t = MtimeOf(p);
       t.tv_sec += 5;
       SetMtime(p, t);
     },
     &LoadProgress::AlreadyCatalogued, 1, 20000},
    {"rewritten, modification time restored", "a.mp3",
     [](LookEnv&, const std::string& p) {
       const timespec t = MtimeOf(p);
       testutil::WriteFile(p, Content('b'));
       SetMtime(p, t);
     },
     &LoadProgress::NewAudioFiles, 1, 20000},
    {"size changed", "a.mp3",
     [](LookEnv&, const std::string& p) { testutil::WriteFile(p, Content('a', 20001)); },
     &LoadProgress::NewAudioFiles, 1, 20001},
    {"replaced under the same name by a copy with its time", "a.mp3",
     [](LookEnv&, const std::string& p) {
       const timespec t = MtimeOf(p);
       const std::string tmp = p + ".new";
       testutil::WriteFile(tmp, testutil::ReadFile(p));
       SetMtime(tmp, t);
       ASSERT_EQ(rename(tmp.c_str(), p.c_str()), 0);
     },
     &LoadProgress::AlreadyCatalogued, 1, 20000},
    {"moved", "a.mp3",
     [](LookEnv& env, const std::string& p) {
       fs::create_directories(env.media() + "/sub");
       ASSERT_EQ(rename(p.c_str(), (env.media() + "/sub/a.mp3").c_str()), 0);
     },
     &LoadProgress::MovedFiles, 1, 20000},
    {"renamed by the service for its extension", "a.mpa",
     [](LookEnv& env, const std::string& p) {
       ASSERT_EQ(p, env.media() + "/a.mp3");  // the first import renamed it
     },
     &LoadProgress::AlreadyCatalogued, 0, 0},
    {"its record missing from the store", "a.mp3",
     [](LookEnv& env, const std::string&) {
       env.Stop();
       std::string passphrase;
       ASSERT_FALSE(datalayer::CataloguePassphrase(env.cat.dir().path(), &passphrase));
       datalayer::LookStore store;
       ASSERT_FALSE(store.Open(env.StorePath(), passphrase));
       std::vector<int64_t> ids;
       for (int64_t id = 1; id <= 10; ++id) ids.push_back(id);
       ASSERT_FALSE(store.RemoveFiles(ids));
       env.Start();
     },
     &LoadProgress::AlreadyCatalogued, 1, 20000},
    {"the store damaged", "a.mp3",
     [](LookEnv& env, const std::string&) {
       env.Stop();
       testutil::WriteFile(env.StorePath(), std::string(8192, 'x'));
       env.Start();
       EXPECT_TRUE(fs::exists(env.StorePath() + ".damaged"));
       EXPECT_TRUE(env.db->Looks().IsOpen());
     },
     &LoadProgress::AlreadyCatalogued, 1, 20000},
    {"a catalogue from before the store: seeded, not read", "a.mp3",
     [](LookEnv& env, const std::string&) {
       env.Stop();
       ASSERT_EQ(unlink(env.StorePath().c_str()), 0);
       env.Start();
     },
     &LoadProgress::AlreadyCatalogued, 0, 0},
};

INSTANTIATE_TEST_SUITE_P(Looks, LookTable, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<LookCase>& i) {
                           std::string n;
                           for (const char* p = i.param.name; *p != '\0' && *p != ':'; ++p)
                             n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           return n;
                         });

// The report, the counters and the thumbnails of an import that knows its
// files by their looks are those of one that reads them all.
TEST(ImportLooksTest, SameOutcomeAsAFullRead) {
  auto make = [](LookEnv& env) {
    const std::string m = env.media();
    ASSERT_TRUE(testutil::MakeJpeg(m + "/p1.jpg", 40, 30));
    fs::create_directories(m + "/b");
    ASSERT_TRUE(testutil::MakeJpeg(m + "/b/p2.jpg", 30, 40));
    fs::copy_file(m + "/p1.jpg", m + "/b/copy.jpg");  // a duplicate, newer
    SetMtime(m + "/p1.jpg", timespec{1500000000, 0});
    testutil::WriteFile(m + "/b/s.mp3", Content('s'));
    testutil::WriteFile(m + "/notes.txt", "unknown");
  };
  LookEnv byLook, byRead;
  make(byLook);
  make(byRead);
  ASSERT_EQ(byLook.Run().FilesRead, 4);
  ASSERT_EQ(byRead.Run().FilesRead, 4);
  // A thumbnail missing: remade from the photo's metadata in both.
  for (LookEnv* e : {&byLook, &byRead}) {
    for (const auto& t : fs::recursive_directory_iterator(e->thumbs))
      if (t.path().filename().string().find(".png") != std::string::npos) {
        fs::remove(t.path());
        break;
      }
  }
  // No store, and none to seed: every file is read.
  byRead.Stop();
  testutil::WriteFile(byRead.StorePath(), "damaged");
  byRead.Start();

  fs::remove(byLook.app + "/dfile/dfile.json");
  fs::remove(byRead.app + "/dfile/dfile.json");
  const LoadProgress a = byLook.Run();
  const LoadProgress b = byRead.Run();
  EXPECT_EQ(a.FilesRead, 1);  // the duplicate, which no row of its own holds
  EXPECT_EQ(b.FilesRead, 4);
  auto counters = [](const LoadProgress& p) {
    return std::vector<int64_t>{p.TotalMediaFiles, p.ProcMediaFiles,    p.TotalImageFiles,   p.TotalVideoFiles,
                                p.TotalAudioFiles, p.TotalUnknownFiles, p.ProcUnknownFiles,  p.FailedFiles,
                                p.NewImageFiles,   p.NewAudioFiles,     p.AlreadyCatalogued, p.Duplicates,
                                p.MovedFiles,      p.SkippedEntries,    p.ThumbnailsNotMade};
  };
  EXPECT_EQ(counters(a), counters(b));
  auto report = [](LookEnv& e) {
    std::string r = testutil::ReadFile(e.app + "/dfile/dfile.json");
    for (size_t at; (at = r.find(e.media())) != std::string::npos;) r.replace(at, e.media().size(), "M");
    for (const char* key : {"\"begintime\":\"", "\"endtime\":\""}) {
      const size_t at = r.find(key);
      if (at != std::string::npos) r.replace(at + strlen(key), 19, "T");
    }
    return r;
  };
  EXPECT_EQ(report(byLook), report(byRead));
  EXPECT_NE(report(byLook).find("copy.jpg"), std::string::npos);
  auto thumbs = [](LookEnv& e) {
    std::vector<std::string> out;
    for (const auto& t : fs::recursive_directory_iterator(e.thumbs))
      if (t.is_regular_file()) out.push_back(t.path().string().substr(e.thumbs.size()));
    std::sort(out.begin(), out.end());
    return out;
  };
  EXPECT_EQ(thumbs(byLook), thumbs(byRead));
  EXPECT_FALSE(thumbs(byLook).empty());
}

// The counters two runs over the same tree must agree on.
std::vector<int64_t> Counters(const LoadProgress& p) {
  return {p.TotalMediaFiles, p.ProcMediaFiles,    p.TotalImageFiles,   p.TotalVideoFiles,
          p.TotalAudioFiles, p.TotalUnknownFiles, p.ProcUnknownFiles,  p.FailedFiles,
          p.NewImageFiles,   p.NewAudioFiles,     p.AlreadyCatalogued, p.Duplicates,
          p.MovedFiles,      p.SkippedEntries,    p.ThumbnailsNotMade};
}

// The duplicate report with the media folder and the run's times taken out.
std::string Report(LookEnv& e) {
  std::string r = testutil::ReadFile(e.app + "/dfile/dfile.json");
  for (size_t at; (at = r.find(e.media())) != std::string::npos;) r.replace(at, e.media().size(), "M");
  for (const char* key : {"\"begintime\":\"", "\"endtime\":\""}) {
    const size_t at = r.find(key);
    if (at != std::string::npos) r.replace(at + strlen(key), 19, "T");
  }
  return r;
}

// The thumbnails made, below the thumbnail folder, in name order.
std::vector<std::string> Thumbs(LookEnv& e) {
  std::vector<std::string> out;
  for (const auto& t : fs::recursive_directory_iterator(e.thumbs))
    if (t.is_regular_file()) out.push_back(t.path().string().substr(e.thumbs.size()));
  std::sort(out.begin(), out.end());
  return out;
}

localfile::LoadOptions Verifying() {
  localfile::LoadOptions o;
  o.Verify = true;
  return o;
}

// The files of SameOutcomeAsAFullRead's tree: two photos, a newer copy of
// one (a duplicate), a sound and a file of no known type.
void MakeMixedTree(LookEnv& env) {
  const std::string m = env.media();
  ASSERT_TRUE(testutil::MakeJpeg(m + "/p1.jpg", 40, 30));
  fs::create_directories(m + "/b");
  ASSERT_TRUE(testutil::MakeJpeg(m + "/b/p2.jpg", 30, 40));
  fs::copy_file(m + "/p1.jpg", m + "/b/copy.jpg");
  SetMtime(m + "/p1.jpg", timespec{1500000000, 0});
  testutil::WriteFile(m + "/b/s.mp3", Content('s'));
  testutil::WriteFile(m + "/notes.txt", "unknown");
}

// A verify run reads every byte of every media file, the ones a look knows
// unchanged too, and comes to the outcome, counters, duplicate report and
// thumbnails of a run that knows them by their looks; the looks it takes
// leave the next plain run reading only what it read before.
TEST(ImportLooksTest, VerifyReadsEveryByteWithTheSameOutcome) {
  LookEnv byLook, verified;
  MakeMixedTree(byLook);
  MakeMixedTree(verified);
  ASSERT_EQ(byLook.Run().FilesRead, 4);
  ASSERT_EQ(verified.Run().FilesRead, 4);
  int64_t mediaBytes = 0;
  for (const char* f : {"/p1.jpg", "/b/p2.jpg", "/b/copy.jpg", "/b/s.mp3"})
    mediaBytes += static_cast<int64_t>(fs::file_size(verified.media() + f));

  // A thumbnail missing: remade in both.
  for (LookEnv* e : {&byLook, &verified}) {
    const std::vector<std::string> made = Thumbs(*e);
    ASSERT_FALSE(made.empty());
    fs::remove(e->thumbs + made.front());
  }
  fs::remove(byLook.app + "/dfile/dfile.json");
  fs::remove(verified.app + "/dfile/dfile.json");
  const LoadProgress a = byLook.Run();
  const LoadProgress b = verified.Run(Verifying());
  EXPECT_EQ(a.FilesRead, 1);  // the duplicate, which no row of its own holds
  EXPECT_EQ(b.FilesRead, 4);
  EXPECT_EQ(b.BytesRead, mediaBytes);
  EXPECT_TRUE(b.Options.Verify);
  EXPECT_FALSE(a.Options.Verify);
  EXPECT_EQ(Counters(a), Counters(b));
  EXPECT_EQ(b.AlreadyCatalogued, 3);
  EXPECT_EQ(b.Duplicates, 1);
  EXPECT_EQ(Report(byLook), Report(verified));
  EXPECT_NE(Report(verified).find("copy.jpg"), std::string::npos);
  EXPECT_EQ(Thumbs(byLook), Thumbs(verified));
  EXPECT_FALSE(Thumbs(verified).empty());
  EXPECT_EQ(byLook.cat.QueryInt("SELECT COUNT(*) FROM MediaFile"), 3);
  EXPECT_EQ(verified.cat.QueryInt("SELECT COUNT(*) FROM MediaFile"), 3);

  // The looks the verify run took let a plain run know the files again.
  const LoadProgress c = verified.Run();
  EXPECT_EQ(c.FilesRead, 1);
  EXPECT_EQ(Counters(c), Counters(a));
}

// Where the seeding trusted a file by its size and modification time alone
// (a catalogue from before the store, the content rewritten and the time
// restored), a plain run keeps trusting the seeded look; a verify run reads
// the file and finds the new content, as a read before looks existed did.
TEST(ImportLooksTest, VerifyFindsContentTheSeedingTrusted) {
  LookEnv env;
  const std::string path = env.media() + "/a.mp3";
  testutil::WriteFile(path, Content('a'));
  ASSERT_EQ(env.Run().NewAudioFiles, 1);
  env.Stop();
  ASSERT_EQ(unlink(env.StorePath().c_str()), 0);
  const timespec t = MtimeOf(path);
  testutil::WriteFile(path, Content('b'));
  SetMtime(path, t);
  env.Start();

  const LoadProgress plain = env.Run();
  EXPECT_EQ(plain.AlreadyCatalogued, 1);
  EXPECT_EQ(plain.FilesRead, 0);
  const LoadProgress verify = env.Run(Verifying());
  EXPECT_EQ(verify.NewAudioFiles, 1);  // a second row at the same path
  EXPECT_EQ(verify.FilesRead, 1);
  EXPECT_EQ(verify.BytesRead, 20000);
  EXPECT_EQ(env.cat.QueryInt("SELECT COUNT(*) FROM MediaFile"), 2);
  // From now on the file is known by the look of what was read.
  const LoadProgress after = env.Run();
  EXPECT_EQ(after.AlreadyCatalogued, 1);
  EXPECT_EQ(after.FilesRead, 0);
}

// A file deleted for good leaves the store with its row; a root whose folder
// changes keeps the looks of its files on a file system that keeps inodes.
TEST(ImportLooksTest, StoreFollowsDeletesAndRootChanges) {
  LookEnv env;
  testutil::WriteFile(env.media() + "/a.mp3", Content('a'));
  testutil::WriteFile(env.media() + "/b.mp3", Content('b'));
  ASSERT_EQ(env.Run().FilesRead, 2);
  std::unordered_map<int64_t, datalayer::LookRecord> all;
  ASSERT_FALSE(env.db->Looks().LoadAll(&all));
  ASSERT_EQ(all.size(), 2u);
  const int64_t a = env.cat.QueryInt("SELECT FileId FROM MediaFile WHERE FileName='a.mp3'");
  datalayer::FileInfo gone;
  bool found = false;
  ASSERT_FALSE(env.db->DeleteFileInfo(a, 0, &gone, &found));
  ASSERT_TRUE(found);
  ASSERT_EQ(unlink(gone.FilePath.c_str()), 0);  // as the delete methods do
  ASSERT_FALSE(env.db->Looks().LoadAll(&all));
  EXPECT_EQ(all.size(), 1u);
  EXPECT_EQ(all.count(a), 0u);

  // The folder is mounted elsewhere now: same files, same inodes.
  const std::string moved = env.work.path() + "/elsewhere";
  ASSERT_EQ(rename(env.media().c_str(), moved.c_str()), 0);
  const int64_t root = env.cat.QueryInt("SELECT FileLoadPathId FROM FileLoadPath");
  ASSERT_FALSE(env.db->UpdateFileRootPath(root, moved, env.thumbs));
  ASSERT_FALSE(env.db->Looks().LoadAll(&all));
  ASSERT_EQ(all.size(), 1u);
  Error err = env.tp->StartLoadFiles(1, moved, "");
  ASSERT_FALSE(err);
  while (env.tp->IsStartLoadFiles()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const LoadProgress p = env.tp->GetProgress();
  ASSERT_FALSE(env.db->Looks().LoadAll(&all));
  EXPECT_EQ(p.AlreadyCatalogued, 1);
  EXPECT_EQ(p.FilesRead, 0);
  EXPECT_EQ(env.cat.QueryInt("SELECT COUNT(*) FROM FileLoadPath"), 1) << env.cat.Dump();
}

// A vfat volume keeps neither inodes nor status-change times from one mount
// to the next: its files are known by size, modification time and volume.
TEST(ImportLooksTest, VfatImageMountedTwice) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a loop device needs root";
  testutil::TempDir dir;
  const std::string image = dir.path() + "/fat.img", mnt = dir.path() + "/mnt";
  fs::create_directories(mnt);
  {
    std::ofstream(image).close();
    fs::resize_file(image, 16 << 20);
  }
  if (testutil::Run({"mkfs.vfat", "-i", "1234ABCD", image}).exit_code != 0) GTEST_SKIP() << "mkfs.vfat failed";
  const auto attach = testutil::Run({"losetup", "-f", "--show", image});
  if (attach.exit_code != 0) GTEST_SKIP() << "no loop device: " << attach.err;
  std::string dev = attach.out;
  while (!dev.empty() && dev.back() == '\n') dev.pop_back();
  struct Detach {
    std::string dev, mnt;
    ~Detach() {
      umount(mnt.c_str());
      testutil::Run({"losetup", "-d", dev});
    }
  } detach{dev, mnt};
  auto mountIt = [&] { return mount(dev.c_str(), mnt.c_str(), "vfat", 0, nullptr) == 0; };
  if (!mountIt()) GTEST_SKIP() << "mount refused: " << strerror(errno);

  LookEnv env(mnt);
  testutil::WriteFile(mnt + "/a.mp3", Content('a'));
  testutil::WriteFile(mnt + "/b.mp3", Content('b'));
  ASSERT_EQ(env.Run().FilesRead, 2);
  std::unordered_map<int64_t, datalayer::LookRecord> all;
  ASSERT_FALSE(env.db->Looks().LoadAll(&all));
  ASSERT_EQ(all.size(), 2u);
  EXPECT_TRUE(all.begin()->second.look.weak);

  ASSERT_EQ(umount(mnt.c_str()), 0);
  ASSERT_TRUE(mountIt());
  LoadProgress second = env.Run();
  EXPECT_EQ(second.AlreadyCatalogued, 2);
  EXPECT_EQ(second.FilesRead, 0);

  // A changed modification time still sends the file to a read.
  timespec t = MtimeOf(mnt + "/a.mp3");
  t.tv_sec += 10;
  SetMtime(mnt + "/a.mp3", t);
  LoadProgress third = env.Run();
  EXPECT_EQ(third.AlreadyCatalogued, 2);
  EXPECT_EQ(third.FilesRead, 1);
  env.Stop();
}

TEST(LookTest, SameLookRules) {
  datalayer::FileLook a{100, 5, 6, 7, "uuid:x", false};
  datalayer::FileLook b = a;
  EXPECT_TRUE(datalayer::SameLook(a, b));
  b.changeNs = 9;
  EXPECT_FALSE(datalayer::SameLook(a, b));
  b = a;
  b.inode = 8;
  EXPECT_FALSE(datalayer::SameLook(a, b));
  b.weak = true;  // inode and status-change time are not looked at
  a.weak = true;
  b.changeNs = 1;
  EXPECT_TRUE(datalayer::SameLook(a, b));
  b.modifyNs = 4;
  EXPECT_FALSE(datalayer::SameLook(a, b));
  b = a;
  b.fsId = "uuid:y";
  EXPECT_FALSE(datalayer::SameLook(a, b));
  a.fsId = b.fsId = "";
  EXPECT_FALSE(datalayer::SameLook(a, b));
}

}  // namespace
