// The probe's answer read for a video's capture: the time (QuickTime's
// phone date as its wall-clock time, else the container's, else the first
// video stream's, zoned times in local time) and the ISO 6709 place.
#include <gtest/gtest.h>

#include <string>

#include "filemeta/VideoProbe.h"
#include "restapi/ZoneScope.h"

namespace {

using filemeta::ContainerTime;
using filemeta::ParseIso6709;
using filemeta::ParseProbe;
using filemeta::ProbeFacts;

// Fixed as the last year a capture time may have, so the cases at the turn from 2027 to 2028 do
// not depend on the computer's clock.
constexpr int kLatest = 2027;

// An answer with the format's tags `formatTags` and a video stream's
// `streamTags` (JSON object bodies; empty for none).
std::string Answer(const std::string& formatTags, const std::string& streamTags = "",
                   const std::string& audioTags = "") {
  // The sound stream is put ahead of the video one, so a reader that takes the first stream's tags
  // whatever its kind fails the sound-stream case. The bodies are spliced in as they are, without
  // escaping, so each must already be a valid list of JSON members.
  std::string streams = "[";
  if (!audioTags.empty()) streams += R"({"codec_type":"audio","tags":{)" + audioTags + "}},";
  streams += R"({"codec_type":"video","width":64,"height":48)";
  // Without tags the "tags" key is left out altogether rather than written as an empty object,
  // here and for the format below.
  if (!streamTags.empty()) streams += R"(,"tags":{)" + streamTags + "}";
  streams += "}]";
  std::string format = R"({"duration":"1.000000")";
  if (!formatTags.empty()) format += R"(,"tags":{)" + formatTags + "}";
  format += "}";
  return R"({"programs":[],"streams":)" + streams + R"(,"format":)" + format + "}";
}

// Each case builds one answer and states the whole capture expected of it. An unusable time or
// place is expected to read as none while the parse itself succeeds, so one bad tag does not cost
// the size and length.
TEST(VideoProbeCaptureTest, TimeAndPlaceFromTheProbesAnswer) {
  // Five and a half hours east of UTC: an offset handled the wrong way round
  // or by whole hours shows.
  linktest::ZoneScope zone("IST-5:30");
  struct Case {
    const char* name;
    std::string json;
    const char* time;  // "" for none
    bool place;
    // In millionths of a degree, south and west negative; both are 0 when no place is expected.
    int32_t lat, lng;
  };
  // Zoned times go through UTC: 03:04:05+02:00 is 01:04:05 UTC, and five and a half hours later is
  // 06:34:05. The range is checked on both sides of that step: 05:00 at +05:00 is the 1970 epoch
  // itself and counts as none, while 20:00 UTC on the last day of 2027 is 01:30 local time in 2028
  // and is refused. Truncation shows on a negative value: -33.86885599 gives -33868855, where
  // rounding down would give -33868856.
  const Case cases[] = {
      {"UTC", Answer(R"("creation_time":"2005-07-01T10:20:30.000000Z")"), "2005-07-01 15:50:30", false, 0, 0},
      {"UTC across midnight", Answer(R"("creation_time":"2005-12-31T20:00:00Z")"), "2006-01-01 01:30:00", false, 0, 0},
      {"zoned +hh:mm", Answer(R"("creation_time":"2010-01-02T03:04:05+02:00")"), "2010-01-02 06:34:05", false, 0, 0},
      {"zoned -hhmm", Answer(R"("creation_time":"2010-01-02T03:04:05-0700")"), "2010-01-02 15:34:05", false, 0, 0},
      {"zoned +hh", Answer(R"("creation_time":"2010-01-02T03:04:05+05")"), "2010-01-02 03:34:05", false, 0, 0},
      {"zoneless (AVI) is local", Answer(R"("creation_time":"2005-07-01 12:00:00")"), "2005-07-01 12:00:00", false,
       0, 0},
      {"QuickTime's phone date keeps its wall clock and wins",
       Answer(R"("creation_time":"2019-07-05T01:22:11.000000Z","com.apple.quicktime.creationdate":"2019-07-04T18:22:11-0700")"),
       "2019-07-04 18:22:11", false, 0, 0},
      {"a malformed phone date gives way to the container's",
       Answer(R"("creation_time":"2019-07-05T01:22:11Z","com.apple.quicktime.creationdate":"2019-07-04 at 6pm")"),
       "2019-07-05 06:52:11", false, 0, 0},
      {"the stream's when the container has none", Answer("", R"("creation_time":"2011-05-06T07:08:09Z")"),
       "2011-05-06 12:38:09", false, 0, 0},
      {"a sound stream's is no video's", Answer("", "", R"("creation_time":"2011-05-06T07:08:09Z")"), "", false, 0,
       0},
      {"1904 epoch: none, the stream's counts",
       Answer(R"("creation_time":"1904-01-01T00:00:00.000000Z")", R"("creation_time":"2012-02-03T04:05:06Z")"),
       "2012-02-03 09:35:06", false, 0, 0},
      {"1970 epoch: none", Answer(R"("creation_time":"1970-01-01T00:00:00.000000Z")"), "", false, 0, 0},
      {"1970 epoch in a zone: none", Answer(R"("creation_time":"1970-01-01T05:00:00+05:00")"), "", false, 0, 0},
      {"before 1970", Answer(R"("creation_time":"1969-12-31 23:59:59")"), "", false, 0, 0},
      {"in the latest year", Answer(R"("creation_time":"2027-12-31 23:59:59")"), "2027-12-31 23:59:59", false, 0, 0},
      {"after the latest year", Answer(R"("creation_time":"2028-01-01 00:00:00")"), "", false, 0, 0},
      {"converted past the latest year", Answer(R"("creation_time":"2027-12-31T20:00:00Z")"), "", false, 0, 0},
      {"a day that does not exist", Answer(R"("creation_time":"2005-02-29T10:00:00Z")"), "", false, 0, 0},
      {"a leap day", Answer(R"("creation_time":"2004-02-29 10:00:00")"), "2004-02-29 10:00:00", false, 0, 0},
      {"month 13", Answer(R"("creation_time":"2005-13-01 10:00:00")"), "", false, 0, 0},
      {"hour 24", Answer(R"("creation_time":"2005-01-01 24:00:00")"), "", false, 0, 0},
      {"a date alone", Answer(R"("creation_time":"2005-07-01")"), "", false, 0, 0},
      {"words", Answer(R"("creation_time":"Fri Jul 01 12:00:00 2005")"), "", false, 0, 0},
      {"offset beyond 14 hours", Answer(R"("creation_time":"2005-07-01T10:20:30+15:00")"), "", false, 0, 0},
      {"text after the zone", Answer(R"("creation_time":"2005-07-01T10:20:30ZZ")"), "", false, 0, 0},
      {"an empty fraction", Answer(R"("creation_time":"2005-07-01T10:20:30.Z")"), "", false, 0, 0},
      {"a number, not a text", Answer(R"("creation_time":1120213230)"), "", false, 0, 0},
      {"QuickTime's place with its altitude",
       Answer(R"("com.apple.quicktime.location.ISO6709":"+37.3324-122.0297+010.000/")"), "", true, 37332400,
       -122029700},
      {"the container's place", Answer(R"("location":"+48.8584+002.2945/")"), "", true, 48858400, 2294500},
      {"QuickTime's place wins",
       Answer(R"("location":"+01.0000+001.0000/","com.apple.quicktime.location.ISO6709":"-33.8688-151.2093/")"), "",
       true, -33868800, -151209300},
      {"millionths truncated toward zero", Answer(R"("location":"-33.86885599+151.20929999/")"), "", true, -33868855,
       151209299},
      {"a malformed QuickTime place gives way", Answer(R"("location":"+10.5+020.25/","com.apple.quicktime.location.ISO6709":"37.3324,-122.0297")"),
       "", true, 10500000, 20250000},
      {"time and place", Answer(R"("creation_time":"2015-08-09T10:11:12Z","location":"+00.0000-000.5000/")"),
       "2015-08-09 15:41:12", true, 0, -500000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // New for each case, so a time or place left by the previous answer cannot make this one pass.
    ProbeFacts f;
    // An Error converts to true on failure, so this demands a successful parse even where the
    // capture tags are malformed.
    ASSERT_FALSE(ParseProbe(c.json, &f, kLatest));
    EXPECT_EQ(f.captureTime, c.time);
    EXPECT_EQ(f.hasPlace, c.place);
    EXPECT_EQ(f.lat, c.lat);
    EXPECT_EQ(f.lng, c.lng);
    EXPECT_EQ(f.width, 64u);  // the rest of the answer is read as before
    // The duration is a text in seconds, "1.000000", and is kept as whole milliseconds.
    EXPECT_EQ(f.lengthMs, 1000);
  }
}

TEST(VideoProbeCaptureTest, MalformedAnswersGiveNoCapture) {
  // The first three are not an answer object at all; the last two are valid JSON with the wrong
  // type where the tags or the time should be.
  for (const std::string& text : {std::string("not JSON"), std::string("[1]"), std::string(""),
                                 std::string(R"({"format":{"tags":["creation_time"]}})"),
                                 std::string(R"({"format":{"tags":{"creation_time":null}}})")}) {
    SCOPED_TRACE(text);
    ProbeFacts f;
    (void)ParseProbe(text, &f, kLatest);
    // Whether the parse reports an error is left open. The rule checked is only that no capture
    // comes out of such an answer.
    EXPECT_EQ(f.captureTime, "");
    EXPECT_FALSE(f.hasPlace);
  }
}

TEST(VideoProbeCaptureTest, Iso6709IsReadStrictly) {
  // Latitude needs a sign and exactly two whole digits, longitude a sign and exactly three. A
  // fraction may be missing, but a point must have digits after it. The poles and the 180th
  // meridian are still in range, and a ten-millionth of a degree past the pole is not, so the
  // range is checked before digits are cut off.
  struct Case {
    const char* text;
    bool ok;
    int32_t lat, lng;
  } cases[] = {
      {"+37.3324-122.0297+010.000/", true, 37332400, -122029700},
      {"+37.3324-122.0297/", true, 37332400, -122029700},
      {"+37-122/", true, 37000000, -122000000},
      {"-90.0000+180.0000/", true, -90000000, 180000000},
      {"+90.0000001+000.0000/", false, 0, 0},
      {"+00.0000+180.5000/", false, 0, 0},
      {"+37.3324-122.0297", false, 0, 0},        // no closing "/"
      {"+37.3324-122.0297/x", false, 0, 0},
      {"37.3324-122.0297/", false, 0, 0},         // no sign
      {"+3733.24-12201.97/", false, 0, 0},        // degrees and minutes: not read
      {"+7.3324-122.0297/", false, 0, 0},         // one digit of latitude
      {"+37.3324-22.0297/", false, 0, 0},         // two digits of longitude
      {"+37.-122.0297/", false, 0, 0},
      {"+37.3324-122.0297+/", false, 0, 0},
      {"+37.3324-122.0297+10./", false, 0, 0},
      {"", false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Starting from 7 shows that a refused text sets both values to 0 instead of leaving the
    // caller's old ones.
    int32_t lat = 7, lng = 7;
    EXPECT_EQ(ParseIso6709(c.text, &lat, &lng), c.ok);
    EXPECT_EQ(lat, c.lat);
    EXPECT_EQ(lng, c.lng);
  }
}

TEST(VideoProbeCaptureTest, ArgumentsAskForTheCaptureTags) {
  const std::vector<std::string> args = filemeta::ProbeArgs();
  std::string entries;
  // Stops one short of the end because the value is the argument after the option, so an option in
  // last place has none to read.
  for (size_t i = 0; i + 1 < args.size(); ++i) {
    if (args[i] == "-show_entries") entries = args[i + 1];
  }
  // Looked for one by one as substrings, so the order of the entries and other entries between
  // them do not matter.
  for (const char* want : {"format_tags=", "creation_time", "location", "com.apple.quicktime.creationdate",
                           "com.apple.quicktime.location.ISO6709", "stream_tags=creation_time"}) {
    EXPECT_NE(entries.find(want), std::string::npos) << want;
  }
  // A time without a zone comes back unchanged, so this holds in whatever zone the test runs. It
  // also needs the real latest year to be 2005 or later.
  EXPECT_EQ(ContainerTime("2005-07-01 12:00:00", false, filemeta::LatestCaptureYear()), "2005-07-01 12:00:00");
}

}  // namespace
