// Previews over the wire: a HEIC with a rotation box, a 16-bit TIFF and a
// DNG's embedded preview come upright at their own size (a larger photo at
// the preview's size), are made once and then served from the cache; a
// photo no tool reads, and a converter that hangs, get the reason; a
// damaged preview is made again; the cap pushes out the least recently used;
// views at once run at most the pool's count of converters. The cache's
// order and its check at start, and which way each kind of file takes, as
// tables of their own.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "localfile/toolpool.h"
#include "platform/fs/File.h"
#include "webgallery/GalleryEnv.h"
#include "webgallery/MediaType.h"
#include "webgallery/PreviewAnswer.h"
#include "webgallery/PreviewCache.h"
#include "webgallery/PreviewMaker.h"

namespace {

namespace fs = std::filesystem;
using gallerytest::GalleryEnv;
using testutil::HttpAnswer;
using webgallery::PreviewWay;

// The catalogue's type of each extension.
int64_t TypeOf(GalleryEnv& g, const std::string& ext) {
  return g.env.cat.QueryInt("SELECT FileTypeId FROM FileType WHERE FileExName = ?", {ext});
}

// A digest of upper-case hexadecimal digits, one of its own for each call.
std::string NextDigest() {
  static int serial = 0;
  char text[40];
  std::snprintf(text, sizeof text, "%032X", ++serial);
  return text;
}

// Catalogues the file made at `made` as `name` below the gallery's root, of
// the type of its extension.
int64_t AddPhoto(GalleryEnv& g, const std::string& name, const std::string& made,
                 const std::string& md5 = NextDigest()) {
  const int64_t typeId = TypeOf(g, name.substr(name.rfind('.') + 1));
  EXPECT_GT(typeId, 0) << name;
  const std::string content = testutil::ReadFile(made);
  const std::string original = g.fs_root + "/" + name;
  if (made != original) testutil::WriteFile(original, content);
  datalayer::MediaFileRecord r;
  r.FileTypeId = typeId;
  r.RootPathId = g.rootId;
  r.FilePath = "/" + name;
  r.FileName = name;
  r.CreateTime = "2024-05-01 10:00:00";
  r.ModifyTime = r.CreateTime;
  r.FileSize = static_cast<int64_t>(content.size());
  r.FileMD5 = md5;
  int64_t id = 0;
  Error err = g.env.db.InsertFileInfo(r, &id);
  EXPECT_FALSE(err) << err.message();
  return id;
}

// What a picture file shows: its size, and whether the red block lies in
// the top left corner with blue in the other three.
struct Look {
  int width = 0, height = 0;
  bool upright = false;
};

Look LookAt(const std::string& path) {
  testutil::RunResult r = testutil::Run(
      {testutil::kConvert, path, "-format",
       "%w %h %[fx:p{3,3}.r>0.7&&p{3,3}.b<0.3] %[fx:p{w-4,3}.b>0.7&&p{w-4,3}.r<0.3] "
       "%[fx:p{3,h-4}.b>0.7&&p{3,h-4}.r<0.3] %[fx:p{w-4,h-4}.b>0.7&&p{w-4,h-4}.r<0.3]",
       "info:"});
  Look l;
  int a = 0, b = 0, c = 0, d = 0;
  if (std::sscanf(r.out.c_str(), "%d %d %d %d %d %d", &l.width, &l.height, &a, &b, &c, &d) == 6) {
    l.upright = a && b && c && d;
  }
  return l;
}

std::string Header(const HttpAnswer& a, const std::string& name) {
  return a.headers.count(name) ? a.headers.at(name) : std::string();
}

// A GET whose answer may wait for a converter: a generous bound, for a busy
// machine where the tools run at a low priority.
HttpAnswer SlowGet(GalleryEnv& g, const std::string& target, const std::string& extra = "") {
  testutil::HttpTestClient c(g.port());
  HttpAnswer a;
  EXPECT_TRUE(c.Send(g.PageRequest("GET", target, "", extra)));
  EXPECT_TRUE(c.Read(&a, 180000)) << target;
  return a;
}

// The preview of `id`, asked again while the maker is busy.
HttpAnswer PreviewOf(GalleryEnv& g, int64_t id, const std::string& extra = "") {
  HttpAnswer a;
  for (int i = 0; i < 2000; ++i) {
    a = SlowGet(g, "/api/files/" + std::to_string(id) + "/preview", extra);
    if (a.status != 503) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return a;
}

std::string ErrorText(const HttpAnswer& a) {
  const nlohmann::json j = nlohmann::json::parse(a.body, nullptr, false);
  return j.is_object() && j.contains("Error") && j["Error"].is_string() ? j["Error"].get<std::string>() : a.body;
}

// A gallery whose converter is the real one behind a counting wrapper, in a
// pool of `workers`.
struct Previews {
  explicit Previews(uint64_t cap = 2ull << 30, int workers = 2, const std::string& seconds = "0",
                    int64_t limitMs = 0, const std::string& real = testutil::kConvert)
      : g(nullptr, cap) {
    tools = g.root / "tools";
    fs::create_directories(tools);
    convert = testutil::WriteCountingTool(tools, "convert", seconds, real);
    g.env.conf.SaveConfValue("Main", "ThumbnailWorkers", std::to_string(workers));
    g.SetUpImports(convert, [limitMs](localfile::ThumbProcess& e) {
      if (limitMs > 0) e.TObj.PictureLimitMs = limitMs;
    });
    media = g.root / "made";
    fs::create_directories(media);
  }
  int Runs() { return testutil::ToolRuns(tools); }
  std::string Cached(const std::string& md5) { return g.fs_thumbs + "/.previews/" + md5 + ".jpg"; }

  GalleryEnv g;
  std::string tools, convert, media;
};

TEST(PreviewWayTest, EachKindOfFileTakesItsWay) {
  struct Case {
    const char* name;
    int64_t kind;
    PreviewWay way;
  };
  const Case cases[] = {
      {"a.jpg", 1, PreviewWay::kOriginal},          {"a.PNG", 1, PreviewWay::kOriginal},
      {"a.webp", 1, PreviewWay::kOriginal},         {"a.avif", 1, PreviewWay::kOriginal},
      {"a.heic", 1, PreviewWay::kConverterAsStored}, {"a.HEIF", 1, PreviewWay::kConverterAsStored},
      {"a.hif", 1, PreviewWay::kConverterAsStored},  {"a.tif", 1, PreviewWay::kConverterTurned},
      {"a.TIFF", 1, PreviewWay::kConverterTurned},   {"a.dng", 2, PreviewWay::kRaw},
      {"a.cr2", 2, PreviewWay::kRaw},               {"a.mp4", 4, PreviewWay::kNone},
      {"a.mp3", 4, PreviewWay::kNone},              {"a.svg", 1, PreviewWay::kNone},
      {"noextension", 1, PreviewWay::kNone},
  };
  for (const Case& c : cases) EXPECT_EQ(webgallery::PreviewWayOf(c.name, c.kind), c.way) << c.name;
}

void WriteWithUse(const std::string& path, size_t bytes, time_t used) {
  testutil::WriteFile(path, std::string(bytes, 'x'));
  struct timespec times[2] = {{used, 0}, {used, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

TEST(PreviewCacheTest, StartRemovesTheLeastRecentlyUsedBeyondTheCap) {
  testutil::TempDir dir;
  const std::string folder = dir / "previews";
  fs::create_directories(folder);
  const std::string a(32, 'A'), b(32, 'B'), c(32, 'C'), d(32, 'D');
  WriteWithUse(folder + "/" + a + ".jpg", 1000, 1000);
  WriteWithUse(folder + "/" + b + ".jpg", 1000, 4000);
  WriteWithUse(folder + "/" + c + ".jpg", 1000, 2000);
  WriteWithUse(folder + "/" + d + ".jpg", 1000, 3000);
  WriteWithUse(folder + "/notes.txt", 5000, 1);                  // not a preview: left and not counted
  WriteWithUse(folder + "/" + std::string(32, 'a') + ".jpg", 5000, 1);  // not a digest either
  webgallery::PreviewCache cache(folder, 2500);
  ASSERT_FALSE(cache.Open());
  EXPECT_EQ(cache.Count(), 2u);
  EXPECT_EQ(cache.Bytes(), 2000u);
  EXPECT_FALSE(fs::exists(folder + "/" + a + ".jpg"));
  EXPECT_FALSE(fs::exists(folder + "/" + c + ".jpg"));
  EXPECT_TRUE(fs::exists(folder + "/" + b + ".jpg"));
  EXPECT_TRUE(fs::exists(folder + "/" + d + ".jpg"));
  EXPECT_TRUE(fs::exists(folder + "/notes.txt"));
  EXPECT_TRUE(fs::exists(folder + "/" + std::string(32, 'a') + ".jpg"));
}

TEST(PreviewCacheTest, UseOrdersThePreviewsAndTheOrderOutlivesARestart) {
  testutil::TempDir dir;
  const std::string folder = dir / "previews";
  const std::string a(32, 'A'), b(32, 'B'), c(32, 'C'), d(32, 'D');
  {
    webgallery::PreviewCache cache(folder, 3500);
    ASSERT_FALSE(cache.Open());
    for (const std::string& m : {a, b, c}) {
      WriteWithUse(cache.PathOf(m), 1000, 1000);
      cache.Add(m, 1000);
    }
    EXPECT_TRUE(cache.Use(a));  // b is now the least recently used
    EXPECT_FALSE(cache.Use(d));
    WriteWithUse(cache.PathOf(d), 1000, 1000);
    cache.Add(d, 1000);
    EXPECT_FALSE(fs::exists(cache.PathOf(b)));
    for (const std::string& m : {a, c, d}) EXPECT_TRUE(fs::exists(cache.PathOf(m))) << m;
    EXPECT_EQ(cache.Bytes(), 3000u);
    // A preview larger than the cap stays alone.
    WriteWithUse(cache.PathOf(b), 4000, 1000);
    cache.Add(b, 4000);
    EXPECT_EQ(cache.Count(), 1u);
    EXPECT_TRUE(fs::exists(cache.PathOf(b)));
    for (const std::string& m : {a, c, d}) {
      WriteWithUse(cache.PathOf(m), 1000, 1000);
      cache.Add(m, 1000);
    }
    EXPECT_TRUE(cache.Use(c));  // marks the file: a and d are older now
  }
  webgallery::PreviewCache again(folder, 1500);
  ASSERT_FALSE(again.Open());
  EXPECT_EQ(again.Count(), 1u);
  EXPECT_TRUE(fs::exists(again.PathOf(c)));
}

TEST(PreviewApiTest, EachPhotoComesUprightAtItsOwnSizeAndIsMadeOnce) {
  Previews p;
  const std::string& m = p.media;
  ASSERT_TRUE(testutil::MakeMarkedPicture(m + "/stored.png", 640, 480, "90"));
  ASSERT_TRUE(testutil::MakeHeicWithRotation(m + "/stored.png", m + "/phone.heic", 1));
  ASSERT_TRUE(testutil::MakeMarkedPicture(m + "/scan.png", 500, 300, "-90"));
  ASSERT_EQ(testutil::Run({testutil::kConvert, m + "/scan.png", "-type", "TrueColor", "-depth", "16", "-orient", "RightTop",
                           m + "/scan.tif"}).exit_code, 0);
  EXPECT_EQ(testutil::Run({testutil::kConvert, m + "/scan.tif", "-format", "%z", "info:"}).out, "16");
  ASSERT_TRUE(testutil::MakeMarkedPicture(m + "/raw-preview.jpg", 400, 300, "-90"));
  ASSERT_TRUE(testutil::MakeDng(m + "/camera.dng", m + "/raw-preview.jpg", 6));
  ASSERT_TRUE(testutil::MakeMarkedPicture(m + "/big.tif", 3000, 1200));
  ASSERT_TRUE(testutil::MakeMarkedPicture(m + "/plain.jpg", 320, 200));
  struct Case {
    const char* name;
    int width, height;
    bool converted;
  };
  const Case cases[] = {
      {"phone.heic", 640, 480, true}, {"scan.tif", 500, 300, true}, {"camera.dng", 400, 300, true},
      {"big.tif", 2048, 819, true},   {"plain.jpg", 320, 200, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string md5 = NextDigest();
    const int64_t id = AddPhoto(p.g, c.name, m + "/" + c.name, md5);
    const nlohmann::json file = nlohmann::json::parse(p.g.Get("/api/files/" + std::to_string(id)).body);
    EXPECT_EQ(file["preview"], "/api/files/" + std::to_string(id) + "/preview?v=" + md5);
    EXPECT_EQ(file["download"], "/api/files/" + std::to_string(id) + "/original?download=1");

    const int before = p.Runs();
    const HttpAnswer first = PreviewOf(p.g, id);
    ASSERT_EQ(first.status, 200) << first.body;
    EXPECT_EQ(Header(first, "content-type"), "image/jpeg");
    EXPECT_EQ(Header(first, "x-content-type-options"), "nosniff");
    EXPECT_EQ(Header(first, "content-disposition"), "");
    EXPECT_EQ(p.Runs(), before + (c.converted ? 1 : 0));
    const std::string shown = p.g.root / (std::string(c.name) + ".shown.jpg");
    testutil::WriteFile(shown, first.body);
    const Look look = LookAt(shown);
    EXPECT_EQ(look.width, c.width);
    EXPECT_EQ(look.height, c.height);
    EXPECT_TRUE(look.upright);
    if (c.converted) {
      EXPECT_TRUE(webgallery::PreviewIsWhole(p.Cached(md5)));
    } else {
      EXPECT_EQ(first.body, testutil::ReadFile(m + "/" + c.name));  // the file itself
      EXPECT_FALSE(fs::exists(p.Cached(md5)));
    }

    // The second view runs no converter; the digest as version caches it for good.
    const HttpAnswer second = PreviewOf(p.g, id);
    EXPECT_EQ(second.status, 200);
    EXPECT_EQ(second.body, first.body);
    EXPECT_EQ(p.Runs(), before + (c.converted ? 1 : 0));
    const HttpAnswer versioned = SlowGet(p.g, "/api/files/" + std::to_string(id) + "/preview?v=" + md5);
    if (c.converted) {
      EXPECT_EQ(Header(versioned, "cache-control"), "private, max-age=31536000, immutable");
    }
    const HttpAnswer same = PreviewOf(p.g, id, "If-None-Match: " + Header(first, "etag") + "\r\n");
    EXPECT_EQ(same.status, 304);
    EXPECT_EQ(p.Runs(), before + (c.converted ? 1 : 0));
  }
}

TEST(PreviewApiTest, APhotoNoToolReadsGetsTheReasonOnceAndAtOnce) {
  Previews p;
  testutil::WriteFile(p.media + "/broken.heic", std::string(3000, 'z'));
  testutil::WriteFile(p.media + "/broken.dng", std::string("II*\0not a raw photo at all", 27));
  struct Case {
    const char* name;
    const char* why;
    int runs;
  };
  const Case cases[] = {
      {"broken.heic", "The converter cannot read this photo", 1},
      {"broken.tif", "The converter cannot read this photo", 1},
      {"broken.dng", "The raw-photo library cannot read this file", 0},
  };
  testutil::WriteFile(p.media + "/broken.tif", std::string("II*\0garbage", 11));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int64_t id = AddPhoto(p.g, c.name, p.media + "/" + c.name);
    const int before = p.Runs();
    const HttpAnswer a = PreviewOf(p.g, id);
    EXPECT_EQ(a.status, 422);
    EXPECT_NE(ErrorText(a).find(c.why), std::string::npos) << a.body;
    EXPECT_EQ(p.Runs(), before + c.runs);
    // Remembered: the next view is answered without a tool.
    const HttpAnswer again = PreviewOf(p.g, id);
    EXPECT_EQ(again.status, 422);
    EXPECT_EQ(ErrorText(again), ErrorText(a));
    EXPECT_EQ(p.Runs(), before + c.runs);
  }
  // A file gone from the disk, and a kind that has no preview.
  const int64_t gone = AddPhoto(p.g, "gone.heic", p.media + "/broken.heic");
  fs::remove(p.g.fs_root + "/gone.heic");
  EXPECT_EQ(PreviewOf(p.g, gone).status, 404);
  testutil::WriteFile(p.media + "/notes.txt", "text");
  const int64_t notes = AddPhoto(p.g, "notes.mp3", p.media + "/notes.txt");
  const HttpAnswer sound = PreviewOf(p.g, notes);  // a kind the browser plays: the file itself
  EXPECT_EQ(sound.status, 200);
  EXPECT_EQ(Header(sound, "content-type"), "audio/mpeg");
  const int64_t film = AddPhoto(p.g, "old.mkv", p.media + "/notes.txt");
  EXPECT_EQ(PreviewOf(p.g, film).status, 415);
  EXPECT_EQ(PreviewOf(p.g, 999999).status, 404);
}

TEST(PreviewApiTest, AConverterThatHangsIsStoppedAtItsLimit) {
  Previews p(2ull << 30, 2, "30", 3000);
  ASSERT_TRUE(testutil::MakeMarkedPicture(p.media + "/slow.tif", 64, 48));
  const int64_t id = AddPhoto(p.g, "slow.tif", p.media + "/slow.tif");
  const HttpAnswer a = PreviewOf(p.g, id);
  EXPECT_EQ(a.status, 422);
  EXPECT_NE(ErrorText(a).find("took too long"), std::string::npos) << a.body;
  for (const auto& e : fs::directory_iterator(p.g.fs_thumbs + "/.previews")) ADD_FAILURE() << e.path();  // nothing left
}

TEST(PreviewApiTest, ADamagedPreviewIsMadeAgain) {
  Previews p;
  ASSERT_TRUE(testutil::MakeMarkedPicture(p.media + "/scan.tif", 200, 100));
  const std::string md5 = NextDigest();
  const int64_t id = AddPhoto(p.g, "scan.tif", p.media + "/scan.tif", md5);
  ASSERT_EQ(PreviewOf(p.g, id).status, 200);
  const std::string whole = testutil::ReadFile(p.Cached(md5));
  for (const std::string& damage : {whole.substr(0, whole.size() / 2), std::string("not a jpeg")}) {
    testutil::WriteFile(p.Cached(md5), damage);
    const int before = p.Runs();
    const HttpAnswer a = PreviewOf(p.g, id);
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(p.Runs(), before + 1);
    EXPECT_TRUE(webgallery::PreviewIsWhole(p.Cached(md5)));
    testutil::WriteFile(p.g.root / "again.jpg", a.body);
    EXPECT_EQ(LookAt(p.g.root / "again.jpg").width, 200);
  }
}

TEST(PreviewApiTest, TheCapPushesOutTheLeastRecentlyUsedPreview) {
  // Three photos of the same content give previews of one size.
  uint64_t one = 0;
  {
    Previews measure;
    ASSERT_TRUE(testutil::MakeMarkedPicture(measure.media + "/a.tif", 300, 200));
    const int64_t id = AddPhoto(measure.g, "a.tif", measure.media + "/a.tif");
    one = PreviewOf(measure.g, id).body.size();
    ASSERT_GT(one, 0u);
  }
  Previews p(2 * one + one / 2);
  ASSERT_TRUE(testutil::MakeMarkedPicture(p.media + "/a.tif", 300, 200));
  const std::string a = NextDigest(), b = NextDigest(), c = NextDigest();
  const int64_t ia = AddPhoto(p.g, "a.tif", p.media + "/a.tif", a);
  const int64_t ib = AddPhoto(p.g, "b.tif", p.media + "/a.tif", b);
  const int64_t ic = AddPhoto(p.g, "c.tif", p.media + "/a.tif", c);
  ASSERT_EQ(PreviewOf(p.g, ia).status, 200);
  ASSERT_EQ(PreviewOf(p.g, ib).status, 200);
  ASSERT_EQ(PreviewOf(p.g, ia).status, 200);  // a is used again: b is the least recently used
  ASSERT_EQ(PreviewOf(p.g, ic).status, 200);
  EXPECT_TRUE(fs::exists(p.Cached(a)));
  EXPECT_FALSE(fs::exists(p.Cached(b)));
  EXPECT_TRUE(fs::exists(p.Cached(c)));
  EXPECT_EQ(p.Runs(), 3);
  ASSERT_EQ(PreviewOf(p.g, ib).status, 200);  // made again, and a goes
  EXPECT_EQ(p.Runs(), 4);
  EXPECT_FALSE(fs::exists(p.Cached(a)));
}

TEST(PreviewApiTest, TenViewsAtOnceRunAtMostThePoolsCountOfConverters) {
  Previews p(2ull << 30, 2, "0.3");
  ASSERT_TRUE(testutil::MakeMarkedPicture(p.media + "/a.heic.png", 320, 240, "90"));
  ASSERT_TRUE(testutil::MakeHeicWithRotation(p.media + "/a.heic.png", p.media + "/a.heic", 1));
  std::vector<int64_t> ids;
  for (int i = 0; i < 10; ++i) ids.push_back(AddPhoto(p.g, "p" + std::to_string(i) + ".heic", p.media + "/a.heic"));
  const int64_t shared = AddPhoto(p.g, "shared.heic", p.media + "/a.heic");
  std::atomic<int> ok{0};
  std::vector<std::thread> views;
  for (int64_t id : ids) views.emplace_back([&, id] { ok += PreviewOf(p.g, id).status == 200; });
  for (int i = 0; i < 4; ++i) views.emplace_back([&] { ok += PreviewOf(p.g, shared).status == 200; });
  for (std::thread& t : views) t.join();
  EXPECT_EQ(ok.load(), 14);
  EXPECT_EQ(p.Runs(), 11);  // the views of one photo shared its run
  EXPECT_LE(testutil::ToolCount(p.tools, "max"), 2);
  EXPECT_GE(testutil::ToolCount(p.tools, "max"), 1);
  EXPECT_EQ(testutil::ToolCount(p.tools, "now"), 0);
}

// The maker alone, over a pool of one and a converter that waits while the
// file "hold" exists.
struct HeldMaker {
  HeldMaker() : cache(dir / "previews", 2ull << 30), maker(&cache) {
    EXPECT_FALSE(cache.Open());
    testutil::WriteFile(dir / "hold", "");
    testutil::MakeMarkedPicture(dir / "a.tif", 64, 48);
    const std::string convert = dir / "convert";
    testutil::WriteFile(convert, "#!/bin/sh\nwhile [ -e '" + (dir / "hold") + "' ]; do sleep 0.02; done\n"
                                 "exec /usr/bin/convert \"$@\"\n");
    chmod(convert.c_str(), 0755);
    tools.TObj.Init(convert, testutil::kFfmpeg);
    tools.Tools = std::make_shared<localfile::ToolPool>(1);
    tools.TObj.Cancel = tools.Tools->CancelFlag();
  }
  webgallery::PreviewMaker::Photo Photo(const std::string& md5) {
    auto file = std::make_shared<platform::fs::File>();
    EXPECT_FALSE(platform::fs::File::OpenForReading(dir / "a.tif", file.get()));
    return {md5, PreviewWay::kConverterTurned, file};
  }
  testutil::TempDir dir;
  webgallery::PreviewCache cache;
  webgallery::PreviewMaker maker;
  localfile::ImportSetUp tools;
};

TEST(PreviewMakerTest, AtMostSixRequestsWaitAndAFurtherOneIsToldItIsBusy) {
  HeldMaker h;
  std::atomic<int> made{0};
  std::vector<std::thread> views;
  for (int i = 0; i < webgallery::PreviewMaker::kMaxWaiting; ++i) {
    views.emplace_back([&, md5 = NextDigest()] {
      std::string why;
      made += h.maker.Make(h.Photo(md5), h.tools, &why) == webgallery::PreviewMaker::Outcome::kMade;
    });
  }
  for (int i = 0; i < 2000 && h.maker.Waiting() < webgallery::PreviewMaker::kMaxWaiting; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_EQ(h.maker.Waiting(), webgallery::PreviewMaker::kMaxWaiting);
  std::string why;
  EXPECT_EQ(h.maker.Make(h.Photo(NextDigest()), h.tools, &why), webgallery::PreviewMaker::Outcome::kBusy);
  fs::remove(h.dir / "hold");
  for (std::thread& t : views) t.join();
  EXPECT_EQ(made.load(), webgallery::PreviewMaker::kMaxWaiting);
  EXPECT_EQ(h.maker.Waiting(), 0);
  EXPECT_EQ(h.cache.Count(), static_cast<size_t>(webgallery::PreviewMaker::kMaxWaiting));
}

TEST(PreviewMakerTest, TheFailuresRememberedAreBounded) {
  HeldMaker h;
  h.tools.TObj.ImageConvert = h.dir / "no-such-converter";  // fails at once, at its start
  const size_t most = webgallery::PreviewMaker::kMaxFailures;
  for (size_t i = 0; i < most + 1; ++i) {
    std::string why;
    ASSERT_EQ(h.maker.Make(h.Photo(NextDigest()), h.tools, &why), webgallery::PreviewMaker::Outcome::kFailed);
    EXPECT_LE(h.maker.Remembered(), most);
  }
  EXPECT_EQ(h.maker.Remembered(), 1u);  // forgotten at once when full, then the last one
}

}  // namespace
