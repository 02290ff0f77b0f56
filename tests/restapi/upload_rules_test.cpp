// The rules the upload routes share: path components, kinds and file types,
// phone dates, the folders and paths of an upload, numbered names and the
// chunk checks.
#include "restapi/upload/UploadPaths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "restapi/ZoneScope.h"

namespace {

using linktest::ZoneScope;

using restapi::ChunkVerdict;

// The checks hand back something that tests false when the input is accepted, hence the negations.
// deviceOk judges name and identifier as a pair, so the ".." identifier fails the device even
// beside a good name. Only a part that is exactly "." or ".." is refused: "..Phone", "42." and
// "..." pass.
TEST(UploadRulesTest, PathComponentsFromPhones) {
  struct Case {
    // The split literals keep an escape from swallowing the next digit: "\x01" followed directly
    // by 2 would read as one hex escape. The explicit lengths keep the NUL bytes, which a plain C
    // string conversion would cut off, leaving valid text to test.
    std::string name, uuid, file, md5;
    bool deviceOk, fileOk, md5Ok;
  } cases[] = {
      {"Phone", "42", "IMG_0001.JPG", "0123456789ABCDEF0123456789abcdef", true, true, true},
      {"", "", "a", "00000000000000000000000000000000", true, true, true},
      {"小米 手机", "a-b_c", "照片 (1).jpg", "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF", true, true, true},
      {"a/b", "42", "x/y.jpg", "0123456789ABCDEF0123456789ABCDE", false, false, false},
      {"a\\b", "42", "..\\x.jpg", "0123456789ABCDEF0123456789ABCDEFF", false, false, false},
      {"C:", "42", "c:x.jpg", "0123456789ABCDEF0123456789ABCDEG", false, false, false},
      {"Phone", "4\x01" "2", "a\tb.jpg", "0123456789ABCDEF0123456789ABCDE-", false, false, false},
      {"Phone", std::string("4\0" "2", 3), std::string("a\0.jpg", 6), std::string(32, '\0'), false, false, false},
      {"Phone\x7f", "42", "a\x7f.jpg", "", false, false, false},
      {".", "42", ".", "../../../../../../../../../../etc", false, false, false},
      {"Phone", "..", "..", "0123456789ABCDEF0123456789ABCDE/", false, false, false},
      {"..Phone", "42.", "...", " 0123456789ABCDEF0123456789ABCDE", true, true, false},
      {"Phone", "42", "", "0123456789abcdef0123456789abcdef", true, false, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(!restapi::CheckDeviceFolder(c.name, c.uuid), c.deviceOk) << c.name << "|" << c.uuid;
    EXPECT_EQ(!restapi::CheckFileName(c.file), c.fileOk) << c.file;
    // Exactly 32 hex digits in either case pass; the refused rows have 31 or 33 characters, or 32
    // with one outside the hex digits.
    EXPECT_EQ(!restapi::CheckMd5Text(c.md5), c.md5Ok) << c.md5;
  }
  // The device folder counts whole: "<name>(<identifier>)" within 255 bytes.
  EXPECT_FALSE(restapi::CheckDeviceFolder(std::string(200, 'n'), std::string(53, 'u')));
  // The parentheses count too: 200 + 53 + 2 = 255 passes above, 200 + 54 + 2 = 256 does not.
  EXPECT_TRUE(restapi::CheckDeviceFolder(std::string(200, 'n'), std::string(54, 'u')));
  EXPECT_FALSE(restapi::CheckFileName(std::string(255, 'f')));
  // A file name has the 255 bytes to itself, with no allowance for the folders in front of it.
  EXPECT_TRUE(restapi::CheckFileName(std::string(256, 'f')));
}

// Only the text after the last dot decides, in any case: "x.mp4.jpg" gives 1 and 2, "x.jpg.mov"
// gives 4 and 107. A bare "mp4" has no dot and so no extension, while ".mp4" has one. Unknown or
// absent extensions fall back to 1 and 2, and a heic name keeps kind 1 but has its own type.
TEST(UploadRulesTest, KindAndFileTypeFromTheName) {
  struct Case {
    const char* name;
    int64_t kind, type;
  } cases[] = {
      {"a.jpg", 1, 2},   {"A.JPG", 1, 2},  {"b.mov", 4, 107}, {"B.MOV", 4, 107}, {"c.mp4", 4, 113},
      {"C.Mp4", 4, 113}, {"d.png", 1, 2},  {"mp4", 1, 2},     {".mp4", 4, 113},  {"", 1, 2},
      {"x.mp4.jpg", 1, 2}, {"x.jpg.mov", 4, 107}, {"IMG_0001.HEIC", 1, 10}, {"b.heic", 1, 10},
      {"heic", 1, 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(datalayer::ToInt(restapi::UploadThumbKind(c.name)), c.kind) << c.name;
    EXPECT_EQ(restapi::UploadFileTypeId(c.name), c.type) << c.name;
  }
}

TEST(UploadRulesTest, PhoneDatesInLocalTime) {
  // One hour ahead of UTC in winter and two in summer, so 1523000000 s, 07:33:20 UTC in April,
  // reads 09:33:20, while time zero reads 01:00:00. The fixed zone keeps the expected texts
  // independent of the machine.
  ZoneScope zone("CET-1CEST,M3.5.0,M10.5.0/3");
  struct Case {
    const char* text;
    // Text that is not wholly an optional minus and digits, or that lies outside the years 1 to
    // 9999 in local time, counts as 0 and is not reported as an error. The sub-second part stays
    // in the milliseconds and is lost only in the text.
    int64_t millis;
    const char* dateTime;
  } cases[] = {
      {"1523000000000", 1523000000000, "2018-04-06 09:33:20"},
      {"1523000000999", 1523000000999, "2018-04-06 09:33:20"},  // milliseconds dropped
      {"0", 0, "1970-01-01 01:00:00"},
      {"", 0, "1970-01-01 01:00:00"},
      {"abc", 0, "1970-01-01 01:00:00"},
      {"1523000000000x", 0, "1970-01-01 01:00:00"},
      {" 1523000000000", 0, "1970-01-01 01:00:00"},
      {"+1523000000000", 0, "1970-01-01 01:00:00"},
      {"1.5e12", 0, "1970-01-01 01:00:00"},
      {"-1500", -1500, "1970-01-01 00:59:59"},  // toward zero: -1 s
      {"99999999999999999999", 0, "1970-01-01 01:00:00"},           // beyond 64 bits
      {"9223372036854775807", 0, "1970-01-01 01:00:00"},            // year far beyond 9999
      {"253402297199000", 253402297199000, "9999-12-31 23:59:59"},  // the last second of 9999 here
      {"253402297200000", 0, "1970-01-01 01:00:00"},                // year 10000
      {"-62135596800000", -62135596800000, "0001-01-01 01:00:00"},  // year 1
      {"-62135600400000", -62135600400000, "0001-01-01 00:00:00"},  // year 1 here, year 0 in UTC
      {"-62135600401000", 0, "1970-01-01 01:00:00"},                // year 0 here
  };
  for (const Case& c : cases) {
    EXPECT_EQ(restapi::PhoneDateMillis(c.text), c.millis) << c.text;
    // Both functions must fall back on the same inputs, or the stored number and the stored text
    // of one upload would disagree.
    EXPECT_EQ(restapi::PhoneDateTimeText(c.text), c.dateTime) << c.text;
  }
  int y = 0, m = 0;
  restapi::PhoneYearMonth("1523000000000", &y, &m);
  // Year and month packed into one number: 2018 * 100 + 4.
  EXPECT_EQ(y * 100 + m, 201804);
}

TEST(UploadRulesTest, DateZeroIsTheMonthOfTimeZeroInTheLocalZone) {
  const std::string md5 = "0123456789ABCDEF0123456789ABCDEF";
  {
    ZoneScope zone("UTC0");
    // "x" is no number and falls back to time zero, so the upload still gets a month folder.
    EXPECT_EQ(restapi::FormUploadPaths("/u", "/t", "P", "1", "a.jpg", md5, "x").monthFolder, "/u/P(1)/1970-01/");
  }
  {
    // Five hours behind UTC, time zero is 19:00 on 31 December 1969, which moves the folder to the
    // previous month and year.
    ZoneScope zone("EST5");
    EXPECT_EQ(restapi::FormUploadPaths("/u", "/t", "P", "1", "a.jpg", md5, "").monthFolder, "/u/P(1)/1969-12/");
  }
}

TEST(UploadRulesTest, FoldersAndPathsWithAndWithoutTrailingSeparators) {
  ZoneScope zone("UTC0");
  const std::string md5 = "0123456789ABCDEF0123456789ABCDEF";
  const char* date = "1523000000000";  // April 2018
  // All four combinations of the two settings must give identical paths, with neither a doubled
  // nor a missing separator.
  for (const char* up : {"/srv/Uploads", "/srv/Uploads/"}) {
    for (const char* thumbs : {"/srv/Thumbs", "/srv/Thumbs/"}) {
      restapi::UploadPaths p = restapi::FormUploadPaths(up, thumbs, "Phone", "42", "IMG_0001.JPG", md5, date);
      EXPECT_EQ(p.deviceFolder, "/srv/Uploads/Phone(42)/");
      EXPECT_EQ(p.monthFolder, "/srv/Uploads/Phone(42)/2018-04/");
      EXPECT_EQ(p.targetPath, "/srv/Uploads/Phone(42)/2018-04/IMG_0001.JPG");
      // The relative path keeps its leading separator even when the upload folder's setting
      // already ends in one.
      EXPECT_EQ(p.relativePath, "/Phone(42)/2018-04/IMG_0001.JPG");
      EXPECT_EQ(p.thumbRoot, "/srv/Thumbs/");
      EXPECT_EQ(p.thumbPath, "/srv/Thumbs/Phone(42)/2018-04/" + md5 + ".png");
      // The partial file is named by the checksum and sits beside the month folders, so it depends
      // on neither the phone's file name nor its date.
      EXPECT_EQ(p.partialPath, "/srv/Uploads/Phone(42)/.partial/" + md5);
    }
  }
  // The upload folder's text is dropped only at the start: a device named
  // like the folder keeps its name in the thumbnail path.
  restapi::UploadPaths p = restapi::FormUploadPaths("up", "th", "up", "up", "up.jpg", md5, date);
  // Folder, device name, identifier and file all contain "up", so a replacement of every
  // occurrence would show in the paths below.
  EXPECT_EQ(p.targetPath, "up/up(up)/2018-04/up.jpg");
  EXPECT_EQ(p.relativePath, "/up(up)/2018-04/up.jpg");
  EXPECT_EQ(p.thumbPath, "th/up(up)/2018-04/" + md5 + ".png");
  // Catalogue paths lose the settings' text only at their start.
  EXPECT_EQ(restapi::WithoutLeadingPrefix("/srv/up/a/srv/up/b", "/srv/up"), "/a/srv/up/b");
  EXPECT_EQ(restapi::WithoutLeadingPrefix("/other/srv/up/b", "/srv/up"), "/other/srv/up/b");
  // The comparison is case-sensitive: a prefix that differs only in case stays.
  EXPECT_EQ(restapi::WithoutLeadingPrefix("/srv/UP/b", "/srv/up"), "/srv/UP/b");
}

// The number goes before the last extension, and the stem gives up bytes to stay within 255: 251 +
// 4 is full, so "(2)" costs three letters and leaves 248. With "(10).jpg" 247 bytes remain for the
// stem, which would split the first "é", so the cut falls back to 246. When the extension alone
// fills the name, the number goes at the very end and the extension is cut. A leading dot starts
// no extension.
TEST(UploadRulesTest, NumberedNamesFitTheNameLimit) {
  struct Case {
    std::string name;
    int n;
    std::string want;
  } cases[] = {
      {"IMG_0001.JPG", 2, "IMG_0001(2).JPG"},
      {"IMG_0001.JPG", 13, "IMG_0001(13).JPG"},
      {"a.tar.gz", 2, "a.tar(2).gz"},
      {"noext", 3, "noext(3)"},
      {".hidden", 2, ".hidden(2)"},
      {"dot.", 2, "dot(2)."},
      {std::string(251, 'a') + ".jpg", 2, std::string(248, 'a') + "(2).jpg"},
      // Never inside a UTF-8 sequence: "é" is two bytes.
      {std::string(246, 'a') + "éé.jpg", 10, std::string(246, 'a') + "(10).jpg"},
      {"x." + std::string(253, 'e'), 2, "x." + std::string(250, 'e') + "(2)"},
  };
  for (const Case& c : cases) {
    const std::string got = restapi::NumberedName(c.name, c.n);
    EXPECT_EQ(got, c.want) << c.name;
    // Ties the expected texts to the constant, so changing the limit without these rows shows up.
    EXPECT_LE(got.size(), restapi::kMaxNameBytes);
  }
}

TEST(UploadRulesTest, ChunkChecksBeforeAnythingIsWritten) {
  // In this order: the length, then the offset, then the size.
  const int64_t max = INT64_MAX;
  // received is the count already held, and an offset other than that count is stale, whether
  // behind, ahead or negative. A chunk may end exactly at size: 40 + 60 = 100 is written, 40 + 61
  // is not.
  struct Case {
    int64_t size, received, offset, len;
    ChunkVerdict want;
  } cases[] = {
      {100, 0, 0, 100, ChunkVerdict::kWrite},
      {100, 40, 40, 60, ChunkVerdict::kWrite},
      {100, 40, 40, 61, ChunkVerdict::kPastSize},
      {100, 40, 0, 40, ChunkVerdict::kStale},
      {100, 40, 60, 10, ChunkVerdict::kStale},
      {100, 40, -5, 3, ChunkVerdict::kStale},
      {100, 40, 0, 200, ChunkVerdict::kStale},   // stale and past the size: answered with the count
      {100, 40, 90, 20, ChunkVerdict::kStale},
      {100, 40, 40, 0, ChunkVerdict::kBadLength},
      {100, 40, 40, -1, ChunkVerdict::kBadLength},
      {100, 40, 0, 0, ChunkVerdict::kBadLength},  // the length before the offset
      {100, 100, 100, 1, ChunkVerdict::kPastSize},
      {100, 100, 0, 1, ChunkVerdict::kStale},  // a verified upload waits for its catalogue save
      {max, 0, max, 1, ChunkVerdict::kStale},
      {max, max - 1, max - 1, 1, ChunkVerdict::kWrite},
      {max, 1, 1, max, ChunkVerdict::kPastSize},  // the end is not representable
      {0, 0, 0, 1, ChunkVerdict::kPastSize},
      {-1, 0, 0, 1, ChunkVerdict::kPastSize},
  };
  for (const Case& c : cases) {
    // The end must not be computed as received + len: with 1 and INT64_MAX that sum overflows,
    // while max - 1 plus 1 still fits and is written.
    EXPECT_EQ(restapi::JudgeChunk(c.size, c.received, c.offset, c.len), c.want)
        << c.size << " " << c.received << " " << c.offset << " " << c.len;
  }
}

}  // namespace
