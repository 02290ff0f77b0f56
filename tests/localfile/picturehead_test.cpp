/*
 * Checks how a picture's kind and size are told from its first bytes, whatever the file is called.
 * Small builders put JPEG segments and "ftyp" boxes together in memory, and a reader callback
 * hands pieces of them to the parsers, so that damaged heads and the number of reads can be tested
 * without files. Real files made by the tools then go through ReadPictureHead, which has to reach
 * the same answers from disk.
 */
#include "localfile/picturehead.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <vector>

#include "support/MediaFixtures.h"
#include "support/TestUtil.h"

namespace {

using localfile::ParseJpegHead;
using localfile::PictureHead;

// The length field counts its own two bytes but not the marker's, high byte first. A body of 60004
// bytes gives 60006, written EA 66. Two bytes hold no more than 65535, so a body may have at most
// 65533.
std::string Segment(unsigned char marker, const std::string& body) {
  const size_t n = body.size() + 2;
  return std::string{'\xFF', static_cast<char>(marker), static_cast<char>(n >> 8), static_cast<char>(n & 0xFF)} +
         body;
}

// A frame header's body: precision 8, height, width, one component.
std::string Frame(uint32_t w, uint32_t h) {
  // The height comes before the width: 4000x3000 begins 08 0B B8 0F A0. The braces build the
  // string byte by byte, so zero bytes do not end it.
  return std::string{'\x08', static_cast<char>(h >> 8), static_cast<char>(h & 0xFF), static_cast<char>(w >> 8),
                     static_cast<char>(w & 0xFF), '\x01', '\x01', '\x11', '\x00'};
}

// Parses `data` as if it were a file and, if `reads` is given, adds the number of reads to it; the
// caller sets it to 0 first.
PictureHead Parse(const std::string& data, int* reads = nullptr) {
  return ParseJpegHead([&](uint64_t offset, size_t size, std::string* out) {
    if (reads) ++*reads;
    *out = offset < data.size() ? data.substr(offset, size) : std::string();
    // A read past the end succeeds with fewer bytes or none, so the parser has to notice a cut by
    // the size of what it got.
    return true;
  });
}

const std::string kSoi = "\xFF\xD8";

// A head counts as JPEG once a marker's FF follows the start, even if no size is found later; then
// width and height stay 0. In the fill-byte case substr(1) drops the segment's own FF, leaving
// three before C0.
TEST(PictureHeadTest, JpegSizeFromItsFrameHeader) {
  // These segments are close to the largest possible, so in the first case the frame header lies
  // 190018 bytes in, far beyond one small read.
  const std::string app1 = Segment(0xE1, "Exif" + std::string(60000, 'x'));
  const std::string icc = Segment(0xE2, std::string(65000, 'i'));
  struct Case {
    const char* what;
    std::string data;
    bool jpeg;
    uint32_t w, h;
  } cases[] = {
      {"baseline after EXIF and ICC", kSoi + app1 + icc + icc + Segment(0xC0, Frame(4000, 3000)) + "\xFF\xDA", true,
       4000, 3000},
      {"progressive", kSoi + Segment(0xE0, "JFIF") + Segment(0xC2, Frame(3000, 4000)), true, 3000, 4000},
      {"tables before the frame", kSoi + Segment(0xDB, std::string(64, 'q')) + Segment(0xC4, std::string(30, 'h')) +
           Segment(0xCC, "ac") + Segment(0xC1, Frame(17, 9)), true, 17, 9},
      {"fill bytes before a marker", kSoi + "\xFF\xFF\xFF" + Segment(0xC0, Frame(640, 480)).substr(1), true, 640, 480},
      {"scan before any frame", kSoi + Segment(0xDA, "s") + Segment(0xC0, Frame(1, 1)), true, 0, 0},
      {"cut short in a segment", kSoi + app1.substr(0, 100), true, 0, 0},
      {"cut short in the frame header", kSoi + Segment(0xC0, Frame(640, 480)).substr(0, 7), true, 0, 0},
      {"no marker where one belongs", kSoi + std::string("\xFF") + "junk", true, 0, 0},
      {"not a marker after the start", kSoi + "junk", false, 0, 0},
      {"a length under 2", kSoi + std::string("\xFF\xE1\x00\x01", 4), true, 0, 0},
      {"PNG", "\x89PNG\r\n\x1a\n", false, 0, 0},
      {"two bytes only", kSoi, false, 0, 0},
      {"empty", "", false, 0, 0},
  };
  for (const Case& c : cases) {
    const PictureHead head = Parse(c.data);
    EXPECT_EQ(head.jpeg, c.jpeg) << c.what;
    EXPECT_EQ(head.width, c.w) << c.what;
    EXPECT_EQ(head.height, c.h) << c.what;
    // Both conditions in one: a JPEG whose size is unknown is not a sized one.
    EXPECT_EQ(head.SizedJpeg(), c.w > 0) << c.what;
  }
}

TEST(PictureHeadTest, SegmentsAreSteppedOverNotRead) {
  std::string data = kSoi;
  for (int i = 0; i < 100; ++i) data += Segment(0xE5, std::string(60000, 'a'));
  data += Segment(0xC0, Frame(8, 8));
  int reads = 0;
  EXPECT_EQ(Parse(data, &reads).width, 8u);
  // 1 for the start, 100 for the skipped segments and 1 for the frame: reading bodies in pieces
  // would raise the count.
  EXPECT_EQ(reads, 102);  // the start, then each segment's first bytes

  // A head of endless segments ends at the bound.
  std::string endless = kSoi;
  // The frame header is placed beyond the bound, so finding it would mean that the bound was not
  // kept.
  for (int i = 0; i < localfile::kMaxJpegSegments + 10; ++i) endless += Segment(0xE5, "a");
  endless += Segment(0xC0, Frame(8, 8));
  reads = 0;
  EXPECT_FALSE(Parse(endless, &reads).SizedJpeg());
  EXPECT_LE(reads, localfile::kMaxJpegSegments + 1);
}

TEST(PictureHeadTest, FilesAreReadByContentNotName) {
  testutil::TempDir dir;
  ASSERT_TRUE(testutil::MakeJpeg(dir / "photo.jpg", 321, 123));
  ASSERT_TRUE(testutil::SetExif(dir / "photo.jpg", {"set Exif.Photo.DateTimeOriginal 2018:04:04 09:05:00"}));
  PictureHead head = localfile::ReadPictureHead(dir / "photo.jpg");
  EXPECT_TRUE(head.jpeg);
  EXPECT_EQ(head.width, 321u);
  EXPECT_EQ(head.height, 123u);
  // A JPEG named as a PNG is a JPEG; a PNG named as a JPEG is not.
  std::filesystem::copy_file(dir / "photo.jpg", dir / "named.png");
  EXPECT_TRUE(localfile::ReadPictureHead(dir / "named.png").SizedJpeg());
  // The "png:" prefix sets the format written, which the .jpg name would otherwise decide.
  ASSERT_EQ(testutil::Run({testutil::kConvert, "-size", "20x10", "xc:red", "png:" + (dir / "png.jpg")}).exit_code, 0);
  EXPECT_FALSE(localfile::ReadPictureHead(dir / "png.jpg").jpeg);
  // Nothing to read: no head, and a pipe never blocks the read.
  EXPECT_FALSE(localfile::ReadPictureHead(dir / "missing.jpg").jpeg);
  // Nobody writes to this pipe, so a plain blocking open for reading would hang the test here.
  ASSERT_EQ(mkfifo((dir / "pipe.jpg").c_str(), 0644), 0);
  EXPECT_FALSE(localfile::ReadPictureHead(dir / "pipe.jpg").jpeg);
}

// A HEIF-family file is known by the brands of its "ftyp" box.
TEST(PictureHeadTest, HeifFamilyByItsBrands) {
  // Builds a box of 16 bytes plus 4 for each compatible brand: size, "ftyp", major brand, version.
  // Two brands give 24. An empty "mdat" box follows, and `cut` keeps only the first bytes.
  auto ftyp = [](const std::string& major, const std::vector<std::string>& compatible, int cut = -1) {
    const size_t n = 16 + 4 * compatible.size();
    std::string b = {0, 0, 0, static_cast<char>(n)};
    // The explicit length keeps the four zero bytes, which a plain literal would lose.
    b += "ftyp" + major + std::string("\0\0\0\0", 4);
    for (const std::string& c : compatible) b += c;
    b += std::string("\0\0\0\x08mdat", 8);
    // A cut at 10 leaves just two letters of the major brand.
    return cut < 0 ? b : b.substr(0, cut);
  };
  struct Case {
    const char* what;
    std::string data;
    bool heif;
  } cases[] = {
      {"HEIC", ftyp("heic", {"mif1", "heic"}), true},
      {"AVIF", ftyp("avif", {"mif1", "miaf"}), true},
      {"HEIF by a compatible brand", ftyp("MiHE", {"MiHB", "mif1"}), true},
      {"MP4 video", ftyp("isom", {"isom", "iso2", "mp41"}), false},
      {"QuickTime movie", ftyp("qt  ", {"qt  "}), false},
      {"a brand past the box is not its own", ftyp("isom", {"isom"}) + "mif1", false},
      {"cut short", ftyp("heic", {"mif1"}, 10), false},
      {"JPEG", kSoi + Segment(0xC0, Frame(8, 8)), false},
  };
  for (const Case& c : cases) {
    const std::string data = c.data;
    EXPECT_EQ(localfile::IsHeifHead([&](uint64_t offset, size_t size, std::string* out) {
                *out = offset < data.size() ? data.substr(offset, size) : std::string();
                return true;
              }),
              c.heif)
        << c.what;
  }
  testutil::TempDir dir;
  ASSERT_EQ(testutil::Run({testutil::kConvert, "-size", "64x64", "xc:red", dir / "p.heic"}).exit_code, 0);
  // Under a JPEG's name the content must still decide: heif set, jpeg not.
  std::filesystem::copy_file(dir / "p.heic", dir / "named.jpg");
  EXPECT_TRUE(localfile::ReadPictureHead(dir / "named.jpg").heif);
  EXPECT_FALSE(localfile::ReadPictureHead(dir / "named.jpg").jpeg);
}

}  // namespace
