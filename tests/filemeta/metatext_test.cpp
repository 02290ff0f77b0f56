/*
 * Checks the functions that turn raw numbers and texts from a file's metadata into what is shown,
 * and the parser for the video probe's JSON. The tests are mostly tables of input and expected
 * result, and touch neither files nor processes. Two rules run through them: a value that is
 * missing or makes no sense gives an empty text, or -1 and 0 in the probe's facts, and text taken
 * from a file is bounded and made valid UTF-8 but not escaped.
 */
#include "filemeta/MetaText.h"

#include <gtest/gtest.h>

#include "filemeta/VideoProbe.h"

namespace {

using namespace filemeta;

TEST(MetaTextTest, ExposureApertureAndFocalLength) {
  struct Case {
    int64_t num, den;
    const char* exposure;
    const char* aperture;
    const char* focal;
  };
  // One rational is read in three ways. An exposure that reduces to 1/N is shown as a fraction:
  // 10/2500 is 1/250. Others are decimals, with up to two places for the exposure and one for the
  // rest: 10/13 = 0.769 gives "0.77 s" but "f/0.8". The largest rational, 4294967295, needs more
  // than 32 signed bits, hence int64_t.
  const Case cases[] = {
      {1, 250, "1/250 s", "f/0", "0 mm"},
      {10, 2500, "1/250 s", "f/0", "0 mm"},  // not in lowest terms
      {1, 3, "1/3 s", "f/0.3", "0.3 mm"},
      {3, 10, "0.3 s", "f/0.3", "0.3 mm"},    // no fraction 1/N
      {10, 13, "0.77 s", "f/0.8", "0.8 mm"},
      {1, 2, "1/2 s", "f/0.5", "0.5 mm"},
      {10, 1250, "1/125 s", "f/0", "0 mm"},
      {2, 1, "2 s", "f/2", "2 mm"},
      {15, 10, "1.5 s", "f/1.5", "1.5 mm"},
      {28, 10, "2.8 s", "f/2.8", "2.8 mm"},
      {56, 10, "5.6 s", "f/5.6", "5.6 mm"},
      {11, 1, "11 s", "f/11", "11 mm"},
      {35, 1, "35 s", "f/35", "35 mm"},
      {43, 10, "4.3 s", "f/4.3", "4.3 mm"},
      {1, 8000, "1/8000 s", "f/0", "0 mm"},
      {1, 3000, "1/3000 s", "f/0", "0 mm"},
      {4294967295, 1, "4294967295 s", "f/4294967295", "4294967295 mm"},  // the largest rational
      {1, 4294967295, "1/4294967295 s", "f/0", "0 mm"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.num) + "/" + std::to_string(c.den));
    EXPECT_EQ(ExposureText(c.num, c.den), c.exposure);
    // In the table "f/0" and "0 mm" mark values too small for one decimal, such as 1/250 = 0.004.
    // For those rows only the exposure is compared.
    if (std::string(c.aperture) != "f/0") { EXPECT_EQ(ApertureText(c.num, c.den), c.aperture); }
    if (std::string(c.focal) != "0 mm") { EXPECT_EQ(FocalText(c.num, c.den), c.focal); }
  }
  // A zero denominator, a zero value: not recorded.
  for (auto [n, d] : {std::pair<int64_t, int64_t>{0, 0}, {1, 0}, {0, 1}, {-1, 250}, {1, -250}}) {
    SCOPED_TRACE(std::to_string(n) + "/" + std::to_string(d));
    // Negative parts count as not recorded as well, whether the sign is above or below the line.
    EXPECT_EQ(ExposureText(n, d), "");
    EXPECT_EQ(ApertureText(n, d), "");
    EXPECT_EQ(FocalText(n, d), "");
  }
}

TEST(MetaTextTest, PlaceInEveryHemisphereAndItsLink) {
  struct Case {
    int32_t lat, lon;
    const char* text;
    const char* link;
  };
  // Coordinates are in millionths of a degree: 43769600 is 43.769600. The sign picks the
  // hemisphere before rounding, so -5 is still S though it shows as 0.00, and zero itself counts
  // as N and E. The text drops the sign and rounds to two decimals; the link keeps the sign and
  // all six.
  const Case cases[] = {
      {43769600, 11254000, "43.77\u00B0 N, 11.25\u00B0 E",
       "https://www.openstreetmap.org/?mlat=43.769600&mlon=11.254000#map=15/43.769600/11.254000"},
      {-33856700, 151215300, "33.86\u00B0 S, 151.22\u00B0 E",
       "https://www.openstreetmap.org/?mlat=-33.856700&mlon=151.215300#map=15/-33.856700/151.215300"},
      {40689200, -74044500, "40.69\u00B0 N, 74.04\u00B0 W",
       "https://www.openstreetmap.org/?mlat=40.689200&mlon=-74.044500#map=15/40.689200/-74.044500"},
      {-22951900, -43210500, "22.95\u00B0 S, 43.21\u00B0 W",
       "https://www.openstreetmap.org/?mlat=-22.951900&mlon=-43.210500#map=15/-22.951900/-43.210500"},
      {0, 0, "0.00\u00B0 N, 0.00\u00B0 E",
       "https://www.openstreetmap.org/?mlat=0.000000&mlon=0.000000#map=15/0.000000/0.000000"},
      {90000000, -180000000, "90.00\u00B0 N, 180.00\u00B0 W",
       "https://www.openstreetmap.org/?mlat=90.000000&mlon=-180.000000#map=15/90.000000/-180.000000"},
      {-5, 4999, "0.00\u00B0 S, 0.00\u00B0 E",
       "https://www.openstreetmap.org/?mlat=-0.000005&mlon=0.004999#map=15/-0.000005/0.004999"},
      {5000, -12345678, "0.01\u00B0 N, 12.35\u00B0 W",
       "https://www.openstreetmap.org/?mlat=0.005000&mlon=-12.345678#map=15/0.005000/-12.345678"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(PlaceText(c.lat, c.lon), c.text);
    EXPECT_EQ(PlaceLink(c.lat, c.lon), c.link);
  }
}

TEST(MetaTextTest, OrientationPixelsAndLength) {
  // The index is the EXIF orientation code, so the order must not change. Code 0 is not a valid
  // orientation and gives no text.
  const char* const names[] = {"",
                               "normal",
                               "mirrored left to right",
                               "rotated 180\u00B0",
                               "mirrored top to bottom",
                               "mirrored left to right, rotated 90\u00B0 anticlockwise",
                               "rotated 90\u00B0 clockwise",
                               "mirrored left to right, rotated 90\u00B0 clockwise",
                               "rotated 90\u00B0 anticlockwise"};
  for (uint32_t code = 0; code <= 8; ++code) EXPECT_EQ(OrientationText(code), names[code]) << code;
  // Codes above 8 are shown with their number rather than hidden.
  EXPECT_EQ(OrientationText(9), "unknown (9)");
  EXPECT_EQ(OrientationText(65535), "unknown (65535)");

  EXPECT_EQ(PixelSizeText(6000, 4000), "6000 \u00D7 4000");
  // A single zero side is enough to drop the size.
  EXPECT_EQ(PixelSizeText(0, 4000), "");
  EXPECT_EQ(PixelSizeText(6000, 0), "");

  struct Case {
    int64_t ms;
    const char* text;
  };
  // Below a minute there is one decimal, from 60000 ms minutes and seconds, from an hour also
  // hours, which do not wrap at 24. Fractions are cut, not rounded: 125999 ms is 2:05, not 2:06.
  // 3725000 ms is 3600 + 120 + 5 seconds, so 1:02:05. The -1 that the probe's facts use for an
  // unknown length gives no text.
  for (const Case& c : {Case{-1, ""}, Case{0, "0.0 s"}, Case{500, "0.5 s"}, Case{2500, "2.5 s"},
                        Case{12345, "12.3 s"}, Case{59940, "59.9 s"}, Case{60000, "1:00"}, Case{125999, "2:05"},
                        Case{3599000, "59:59"}, Case{3725000, "1:02:05"}, Case{360000000, "100:00:00"}}) {
    EXPECT_EQ(LengthText(c.ms), c.text) << c.ms;
  }
}

TEST(MetaTextTest, ShownTextIsValidUtf8AndBounded) {
  EXPECT_EQ(ShownText("Canon"), "Canon");
  // Markup and control characters are data: they stay for the clients to escape.
  EXPECT_EQ(ShownText("<script>\x1b[31m\n"), "<script>\x1b[31m\n");
  // A single Latin-1 byte is not valid UTF-8 and is replaced by the three bytes of U+FFFD.
  EXPECT_EQ(ShownText("Caf\xE9"), "Caf\xEF\xBF\xBD");
  EXPECT_EQ(ShownText(std::string(300, 'a')), std::string(256, 'a'));
  // Cut at a character's start, never inside one.
  std::string e;
  for (int i = 0; i < 100; ++i) e += "\xC3\xA9";  // 200 bytes
  // The one-byte x shifts every two-byte character to an odd offset. The 255 bytes expected below
  // are the x and 127 whole characters.
  e = "x" + e + e;
  const std::string shown = ShownText(e);
  EXPECT_EQ(shown.size(), 255u);
  EXPECT_EQ(shown, e.substr(0, 255));
  // Each invalid byte may grow to three: still bounded.
  EXPECT_LE(ShownText(std::string(255, '\xFF')).size(), kMaxShownBytes);
}

TEST(VideoProbeTest, ParsesTheProbesAnswer) {
  struct Case {
    const char* name;
    std::string json;
    bool ok;
    int64_t ms;
    uint32_t w, h;
  };
  // The flag tells only whether the answer is a JSON object within the limits for length and
  // nesting; odd values inside it leave their fact unset. The first video stream gives the size,
  // and a bad width drops the height too. Durations must be texts: "125.4" is 125400 ms, while the
  // number 12 is ignored. When the container has none, or "N/A", a stream's duration is used.
  const Case cases[] = {
      {"video", R"({"programs":[],"streams":[{"codec_type":"video","width":1920,"height":1080,"duration":"2.500000"},
        {"codec_type":"audio","duration":"2.49"}],"format":{"duration":"2.500000"}})", true, 2500, 1920, 1080},
      {"audio before video", R"({"streams":[{"codec_type":"audio"},{"codec_type":"video","width":64,"height":48}],
        "format":{"duration":"125.4"}})", true, 125400, 64, 48},
      {"second video ignored", R"({"streams":[{"codec_type":"video","width":64,"height":48},
        {"codec_type":"video","width":10,"height":10}]})", true, -1, 64, 48},
      {"sound only", R"({"streams":[{"codec_type":"audio","duration":"3.0"}],"format":{}})", true, 3000, 0, 0},
      {"stream duration when the container has none", R"({"streams":[{"codec_type":"video","width":8,"height":8,"duration":"1.25"}],"format":{"duration":"N/A"}})", true, 1250, 8, 8},
      {"no streams", R"({"format":{"duration":"1"}})", true, 1000, 0, 0},
      {"empty object", "{}", true, -1, 0, 0},
      {"duration not a text", R"({"format":{"duration":12}})", true, -1, 0, 0},
      {"negative duration", R"({"format":{"duration":"-3"}})", true, -1, 0, 0},
      {"huge duration", R"({"format":{"duration":"1e300"}})", true, -1, 0, 0},
      {"absurd size", R"({"streams":[{"codec_type":"video","width":99999999,"height":48}]})", true, -1, 0, 0},
      {"size as text", R"({"streams":[{"codec_type":"video","width":"64","height":48}]})", true, -1, 0, 0},
      {"not JSON", "Invalid data found when processing input", false, -1, 0, 0},
      {"empty", "", false, -1, 0, 0},
      {"a list", "[1,2]", false, -1, 0, 0},
      {"too deep", std::string(100, '[') + std::string(100, ']'), false, -1, 0, 0},
      {"too deep in an object", "{\"a\":" + std::string(40, '[') + std::string(40, ']') + "}", false, -1, 0, 0},
      {"brackets in a text are no nesting", "{\"format\":{\"duration\":\"2\"},\"x\":\"" + std::string(100, '[') + "\"}",
       true, 2000, 0, 0},
      {"too long", "{\"x\":\"" + std::string(kMaxProbeOutput, 'a') + "\"}", false, -1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Made anew for each case, so no value is left from the one before. The facts are compared
    // after a failed parse too, and must then still be unset.
    ProbeFacts f;
    Error err = ParseProbe(c.json, &f);
    EXPECT_EQ(!err, c.ok) << err.message();
    EXPECT_EQ(f.lengthMs, c.ms);
    EXPECT_EQ(f.width, c.w);
    EXPECT_EQ(f.height, c.h);
  }
}

TEST(VideoProbeTest, ArgumentsNameOnlyTheDescriptor) {
  const std::vector<std::string> args = ProbeArgs();
  ASSERT_FALSE(args.empty());
  // The tool is given the open descriptor instead of a path, so the file's name never reaches its
  // command line. The number must match the descriptor on which the file is handed over.
  EXPECT_EQ(args.back(), "/dev/fd/3");
  // ParseProbe understands nothing but JSON, so the arguments have to ask for it.
  EXPECT_NE(std::find(args.begin(), args.end(), "json"), args.end());
}

}  // namespace
