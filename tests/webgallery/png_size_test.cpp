// A thumbnail's size from its PNG header, and the listing's cards that carry
// it: what the grid lays each cell out by before the pictures come.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <string>

#include "webgallery/GalleryEnv.h"
#include "webgallery/PngSize.h"

namespace {

using nlohmann::json;
using webgallery::PngSize;

// The first bytes of a PNG file of `w` x `h`, as a writer puts them.
std::string Head(uint32_t w, uint32_t h, const char* type = "IHDR", uint32_t length = 13) {
  std::string s("\x89PNG\r\n\x1a\n", 8);
  auto be = [&](uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) s.push_back(static_cast<char>((v >> shift) & 0xff));
  };
  be(length);
  s += type;
  be(w);
  be(h);
  s += std::string("\x08\x06\x00\x00\x00", 5);  // depth, colour type, ...: not read
  return s;
}

TEST(PngSizeTest, ReadsTheHeaderOfAPngAndNothingElse) {
  struct Case {
    const char* what;
    std::string bytes;
    bool ok;
    uint32_t w, h;
  };
  const std::string jpeg("\xff\xd8\xff\xe0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00\xff\xdb\x00\x43", 24);
  for (const Case& c : {Case{"landscape", Head(320, 240), true, 320, 240},
                        Case{"portrait", Head(180, 320), true, 180, 320},
                        Case{"the largest the format allows", Head(0x7fffffff, 1), true, 0x7fffffff, 1},
                        Case{"exactly the header, nothing after", Head(5, 7).substr(0, 24), true, 5, 7},
                        Case{"cut inside the height", Head(5, 7).substr(0, 23), false, 0, 0},
                        Case{"empty", "", false, 0, 0},
                        Case{"a JPEG", jpeg, false, 0, 0},
                        Case{"zero width", Head(0, 10), false, 0, 0},
                        Case{"zero height", Head(10, 0), false, 0, 0},
                        Case{"width past 2^31-1", Head(0x80000000u, 10), false, 0, 0},
                        Case{"another chunk first", Head(10, 10, "tEXt"), false, 0, 0},
                        Case{"IHDR of the wrong length", Head(10, 10, "IHDR", 12), false, 0, 0}}) {
    SCOPED_TRACE(c.what);
    PngSize s{99, 99};
    const auto* bytes = reinterpret_cast<const unsigned char*>(c.bytes.data());
    EXPECT_EQ(webgallery::ParsePngHead(bytes, c.bytes.size(), &s), c.ok);
    EXPECT_EQ(s.width, c.w);
    EXPECT_EQ(s.height, c.h);
  }
}

TEST(PngSizeTest, TheListingsCardsCarryEachThumbnailsSize) {
  gallerytest::GalleryEnv g;
  // A thumbnail of a large file: only its head is read.
  const auto wide = g.AddFile("wide.jpg", "x", "2024-01-05 10:00:00", Head(320, 180) + std::string(1 << 20, '\0'));
  const auto tall = g.AddFile("tall.jpg", "x", "2024-01-04 10:00:00", Head(135, 240));
  const auto broken = g.AddFile("broken.jpg", "x", "2024-01-03 10:00:00", "not a png at all");
  const auto none = g.AddFile("nothumb.jpg", "x", "2024-01-02 10:00:00");
  // A FIFO where a thumbnail should be: listed without waiting on it, and
  // no thumbnail, which is a regular file.
  const auto fifo = g.AddFile("fifo.jpg", "x", "2024-01-01 10:00:00", "placeholder");
  ASSERT_EQ(::unlink(fifo.thumb.c_str()), 0);
  ASSERT_EQ(::mkfifo(fifo.thumb.c_str(), 0600), 0);
  // A link to a thumbnail is there, though its header is not read through it.
  const auto link = g.AddFile("link.jpg", "x", "2023-12-31 10:00:00", "placeholder");
  ASSERT_EQ(::unlink(link.thumb.c_str()), 0);
  ASSERT_EQ(::symlink(tall.thumb.c_str(), link.thumb.c_str()), 0);

  const testutil::HttpAnswer a = g.Get("/api/files");
  ASSERT_EQ(a.status, 200) << a.body;
  const json page = json::parse(a.body);
  ASSERT_EQ(page["files"].size(), 6u);
  struct Want {
    int64_t id;
    json width, height;
    bool thumbExists;
  };
  size_t i = 0;
  for (const Want& w : {Want{wide.id, 320, 180, true}, Want{tall.id, 135, 240, true},
                        Want{broken.id, nullptr, nullptr, true}, Want{none.id, nullptr, nullptr, false},
                        Want{fifo.id, nullptr, nullptr, false}, Want{link.id, nullptr, nullptr, true}}) {
    const json& card = page["files"][i++];
    SCOPED_TRACE(card.dump());
    EXPECT_EQ(card["id"], w.id);
    ASSERT_TRUE(card.contains("width") && card.contains("height"));
    EXPECT_EQ(card["width"], w.width);
    EXPECT_EQ(card["height"], w.height);
    EXPECT_EQ(card["thumbExists"], w.thumbExists);
  }
}

}  // namespace
