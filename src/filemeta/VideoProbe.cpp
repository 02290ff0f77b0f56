/*
 * Runs the probe program on an already open file and turns its JSON answer into length, frame
 * size, capture time and place. RunProbe starts the program with the arguments of ProbeArgs, sorts
 * out the ways a run can fail, and passes the output to ParseProbe. The output is treated as
 * unproven input: its size and nesting are checked before parsing, and each value is checked for
 * type, form and range before it is used. An unusable value is left as unknown while the rest is
 * kept; a failed run or an unreadable answer returns an Error whose message readProbe shows to
 * people.
 */
#include "filemeta/VideoProbe.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include <nlohmann/json.hpp>

#include "platform/log/Log.h"
#include "platform/log/Quote.h"
#include "platform/process/Spawn.h"

namespace filemeta {

namespace {

using nlohmann::json;

// True when no array or object of `text` nests deeper than `most`, strings
// skipped; a parse then never recurses deeply.
bool ShallowEnough(const std::string& text, int most) {
  int depth = 0;
  bool inString = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\') {
        // Skips the escaped character, so the quote in \" does not end the string and brackets
        // after it are not counted.
        ++i;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      // With `most` at 2, "[[[" fails at its third bracket. Pairs are not matched here; the parser
      // rejects text whose brackets do not fit.
      if (++depth > most) return false;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return true;
}

// A duration in seconds as the probe writes it ("12.345000"), in
// milliseconds; -1 for anything else, or beyond a thousand years.
int64_t DurationMs(const json& v) {
  if (!v.is_string()) return -1;
  const std::string s = v.get<std::string>();
  // The characters are limited first because strtod also takes signs, exponents, hexadecimal,
  // "inf" and leading spaces. A text such as "1.2.3" passes this test and is caught below, where
  // strtod stops short of the end.
  if (s.empty() || s.size() > 32 || s.find_first_not_of("0123456789.") != std::string::npos) return -1;
  char* end = nullptr;
  const double seconds = std::strtod(s.c_str(), &end);
  if (end != s.c_str() + s.size() || !std::isfinite(seconds) || seconds < 0 || seconds > 3.2e10) return -1;
  return static_cast<int64_t>(std::llround(seconds * 1000));
}

// A side in pixels, or 0 when the key is absent, not an integer, or outside 1 to 1000000.
uint32_t Side(const json& stream, const char* key) {
  auto it = stream.find(key);
  if (it == stream.end() || !it->is_number_integer()) return 0;
  const int64_t v = it->get<int64_t>();
  return v > 0 && v <= 1000000 ? static_cast<uint32_t>(v) : 0;
}

// QuickTime's keys for the phone's capture time and place.
const char kQuickTimeDate[] = "com.apple.quicktime.creationdate";
const char kQuickTimePlace[] = "com.apple.quicktime.location.ISO6709";

// Reads exactly `n` decimal digits from `at`. On failure `*value` is left as it was. The callers
// ask for four digits at most, so the int cannot overflow.
bool Digits(const std::string& s, size_t at, size_t n, int* value) {
  if (at + n > s.size()) return false;
  int v = 0;
  for (size_t i = at; i < at + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + (s[i] - '0');
  }
  *value = v;
  return true;
}

bool LeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// `month` must be 1 to 12, as it indexes the table; ContainerTime tests the month before it calls
// this.
int DaysIn(int year, int month) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && LeapYear(year) ? 29 : kDays[month - 1];
}

std::string TimeText(const struct tm& t) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                t.tm_hour, t.tm_min, t.tm_sec);
  return buf;
}

// The text of tag `key` of `owner`'s "tags", or empty.
std::string Tag(const json& owner, const char* key) {
  auto tags = owner.find("tags");
  if (tags == owner.end() || !tags->is_object()) return "";
  auto v = tags->find(key);
  return v != tags->end() && v->is_string() ? v->get<std::string>() : "";
}

// A coordinate "+DD.DDDD" of `intDigits` whole digits from `at`, in
// millionths truncated toward zero; `at` moves past it.
bool Coordinate(const std::string& s, size_t* at, size_t intDigits, int64_t most, int64_t* micro) {
  size_t i = *at;
  if (i >= s.size() || (s[i] != '+' && s[i] != '-')) return false;
  const bool negative = s[i] == '-';
  ++i;
  int whole = 0;
  // The digit count is fixed, so a degrees-and-minutes form such as "+4346" stops after 43, and
  // the next coordinate or the end test then fails on the leftover digits.
  if (!Digits(s, i, intDigits, &whole)) return false;
  i += intDigits;
  int64_t m = static_cast<int64_t>(whole) * 1000000;
  bool fraction = false;  // any digit after the point that is not 0
  if (i < s.size() && s[i] == '.') {
    ++i;
    const size_t first = i;
    int64_t scale = 100000;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
      // For "+43.7696" the digits add 700000, 60000, 9000 and 600 to 43000000, giving 43769600.
      // After six digits `scale` is 0, and further ones are read but add nothing.
      if (scale > 0) m += (s[i] - '0') * scale;
      fraction = fraction || s[i] != '0';
      scale /= 10;
      ++i;
    }
    if (i == first || i - first > 12) return false;
  }
  // The flag catches what the truncated millionths cannot show: "+90.0000001" still comes to
  // 90000000 but lies past the pole.
  if (whole > most || (whole == most && fraction)) return false;
  *micro = negative ? -m : m;
  *at = i;
  return true;
}

}  // namespace

// The entries asked for here are the ones ParseProbe looks up, so a new value needs a change in
// both. The input is named by descriptor, not by path, and relies on RunProbe passing the file as
// its first descriptor.
std::vector<std::string> ProbeArgs() {
  return {"-v", "error", "-hide_banner", "-of", "json", "-show_entries",
          std::string("format=duration:format_tags=creation_time,location,") + kQuickTimeDate + "," + kQuickTimePlace +
              ":stream=codec_type,width,height,duration:stream_tags=creation_time",
          "/dev/fd/" + std::to_string(platform::kFirstPassedFd)};
}

int LatestCaptureYear() {
  const time_t now = std::time(nullptr);
  struct tm t{};
  // With 0 as the latest year, ContainerTime refuses every date, since it accepts none before
  // 1970.
  if (localtime_r(&now, &t) == nullptr) return 0;
  // One year of slack lets through a camera clock or time zone that is slightly ahead around New
  // Year.
  return t.tm_year + 1900 + 1;
}

// Checks a time such as "2024-06-01T12:00:00+0200" and rewrites it as "2024-06-01 12:00:00", or
// returns empty. With `wallClock` the digits stay as written and the offset is only checked;
// otherwise a zoned time is converted to this computer's local time. A time without a zone is kept
// as it stands in both cases.
std::string ContainerTime(const std::string& s, bool wallClock, int latestYear) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  // The length test comes first, so the fixed positions read after it exist.
  if (s.size() < 19 || !Digits(s, 0, 4, &year) || s[4] != '-' || !Digits(s, 5, 2, &month) || s[7] != '-' ||
      !Digits(s, 8, 2, &day) || (s[10] != 'T' && s[10] != ' ') || !Digits(s, 11, 2, &hour) || s[13] != ':' ||
      !Digits(s, 14, 2, &minute) || s[16] != ':' || !Digits(s, 17, 2, &second)) {
    return "";
  }
  if (month < 1 || month > 12 || day < 1 || day > DaysIn(year, month) || hour > 23 || minute > 59 || second > 59) {
    return "";
  }
  // Containers that hold no time give their epoch.
  if (month == 1 && day == 1 && (year == 1904 || year == 1970)) return "";
  size_t i = 19;
  if (i < s.size() && s[i] == '.') {
    const size_t first = ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    // A fraction needs 1 to 9 digits and is then dropped, not rounded.
    if (i == first || i - first > 9) return "";
  }
  bool zoned = false;
  int offsetMinutes = 0;
  if (i < s.size() && s[i] == 'Z') {
    zoned = true;
    ++i;
  } else if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    const int sign = s[i] == '-' ? -1 : 1;
    int oh = 0, om = 0;
    if (!Digits(s, i + 1, 2, &oh)) return "";
    // Steps over the sign and two hour digits. The minutes may then follow with a colon, without
    // one, or not at all: "+02:00", "+0200" and "+02" are the same offset.
    i += 3;
    if (i < s.size() && s[i] == ':') {
      if (!Digits(s, i + 1, 2, &om)) return "";
      i += 3;
    } else if (i < s.size()) {
      if (!Digits(s, i, 2, &om)) return "";
      i += 2;
    }
    if (oh > 14 || om > 59) return "";
    zoned = true;
    offsetMinutes = sign * (oh * 60 + om);
  }
  // Anything left over makes the whole text invalid, so a time is not taken from the front of some
  // other text.
  if (i != s.size()) return "";

  struct tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  if (zoned && !wallClock) {
    // The offset is subtracted to reach UTC: 12:00 at +0200 is 10:00 UTC. timegm is used because
    // mktime would read the fields as local time.
    const time_t at = timegm(&t) - static_cast<time_t>(offsetMinutes) * 60;
    struct tm local{};
    if (localtime_r(&at, &local) == nullptr) return "";
    t = local;
  }
  // Tested after the conversion, which can cross New Year: 23:30 UTC on 31 December is already the
  // next year one hour to the east.
  const int shownYear = t.tm_year + 1900;
  if (shownYear < 1970 || shownYear > latestYear) return "";
  return TimeText(t);
}

// Reads a place such as "+43.7696+011.2558+050.000/" into millionths of a degree. The altitude is
// checked for form and dropped. The outputs stay 0 unless the whole text fits; 180 degrees is
// 180000000, well within int32_t.
bool ParseIso6709(const std::string& s, int32_t* lat, int32_t* lng) {
  *lat = *lng = 0;
  size_t i = 0;
  int64_t la = 0, lo = 0;
  if (!Coordinate(s, &i, 2, 90, &la) || !Coordinate(s, &i, 3, 180, &lo)) return false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {  // altitude, metres
    const size_t first = ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    if (i == first) return false;
    if (i < s.size() && s[i] == '.') {
      const size_t fraction = ++i;
      while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
      if (i == fraction) return false;
    }
  }
  // Exactly one "/" must be left, as the last character.
  if (i + 1 != s.size() || s[i] != '/') return false;
  *lat = static_cast<int32_t>(la);
  *lng = static_cast<int32_t>(lo);
  return true;
}

// The probe is expected in the video tool's own folder: "/opt/v/tool" gives "/opt/v/ffprobe.exe",
// and a bare name gives "./ffprobe.exe". An empty path stays empty, so that "not set up" is not
// turned into a path.
std::string ProbeBeside(const std::string& videoTool) {
  if (videoTool.empty()) return "";
  const size_t slash = videoTool.rfind('/');
  return (slash == std::string::npos ? std::string(".") : videoTool.substr(0, slash)) + "/ffprobe.exe";
}

Error ParseProbe(const std::string& text, ProbeFacts* out, int latestYear) {
  *out = ProbeFacts();
  if (text.size() > kMaxProbeOutput || !ShallowEnough(text, kMaxProbeDepth)) {
    return Error("the video tool's answer is not one it gives");
  }
  // Without exceptions, text that is not JSON yields a discarded value, which the object test
  // below turns into an Error.
  const json doc = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!doc.is_object()) return Error("the video tool's answer is not one it gives");
  auto format = doc.find("format");
  if (format != doc.end() && format->is_object()) {
    auto d = format->find("duration");
    if (d != format->end()) out->lengthMs = DurationMs(*d);
    // The phone's own date is tried first and kept in its wall-clock form, so a video shows the
    // hour at the place it was taken. The general creation_time comes next, and the video stream's
    // time is the last resort after the loop.
    out->captureTime = ContainerTime(Tag(*format, kQuickTimeDate), /*wallClock=*/true, latestYear);
    if (out->captureTime.empty()) out->captureTime = ContainerTime(Tag(*format, "creation_time"), false, latestYear);
    // Each attempt resets the coordinates, so when both fail they are 0 and not half of a broken
    // place.
    out->hasPlace = ParseIso6709(Tag(*format, kQuickTimePlace), &out->lat, &out->lng) ||
                    ParseIso6709(Tag(*format, "location"), &out->lat, &out->lng);
  }
  std::string streamTime;
  auto streams = doc.find("streams");
  if (streams != doc.end() && streams->is_array()) {
    for (const json& s : *streams) {
      if (!s.is_object()) continue;
      // Stands before the video test so that a sound's stream can supply the length too. The first
      // stream with a valid duration settles it.
      if (out->lengthMs < 0) {
        auto d = s.find("duration");
        if (d != s.end()) out->lengthMs = DurationMs(*d);
      }
      auto type = s.find("codec_type");
      // Only the first video stream counts; later ones are passed over for size and time.
      if (out->hasVideo || type == s.end() || !type->is_string() || *type != "video") continue;
      out->hasVideo = true;
      out->width = Side(s, "width");
      out->height = Side(s, "height");
      // One side alone is no use, so the pair is given whole or as 0 and 0.
      if (out->width == 0 || out->height == 0) out->width = out->height = 0;
      streamTime = Tag(s, "creation_time");
    }
  }
  if (out->captureTime.empty()) out->captureTime = ContainerTime(streamTime, false, latestYear);
  return Error();
}

Error RunProbe(const ProbeRun& run, ProbeFacts* out) {
  *out = ProbeFacts();
  std::string answer;
  platform::ProgramOptions options;
  options.background = true;
  options.time_limit_ms = run.limitMs;
  options.cancel = run.cancel;
  options.also_cancel = run.alsoCancel;
  // Must stay the first entry, because ProbeArgs names kFirstPassedFd as the input.
  options.pass_fds.push_back(run.fd);
  options.output = &answer;
  options.output_limit = kMaxProbeOutput;
  platform::ProgramResult result;
  if (Error err = platform::RunProgramWith(options, run.tool, ProbeArgs(), &result)) {
    LOG_ERRORF("video probe: %s", err.message().c_str());
    return Error("the video tool cannot be started");
  }
  // Time-out, cancelling and overflow are tested before the exit status, so a run stopped for one
  // of these reasons is reported by its cause and not as an unreadable file.
  if (result.timed_out) {
    LOG_WARNINGF("video probe: %s ran longer than %lld ms on %s and was killed", vlog::Quote(run.tool).c_str(),
                 static_cast<long long>(run.limitMs), vlog::Quote(run.shownPath).c_str());
    return Error("the video tool took too long and was stopped");
  }
  if (result.cancelled) return Error("the service is stopping");
  if (result.output_overflow) {
    LOG_WARNINGF("video probe: %s wrote more than %zu bytes on %s and was killed", vlog::Quote(run.tool).c_str(),
                 kMaxProbeOutput, vlog::Quote(run.shownPath).c_str());
    return Error("the video tool's answer is not one it gives");
  }
  if (!result.exited || result.exit_code != 0) {
    // exit_code holds the exit status when the program ended by itself and the signal number
    // otherwise; the wording follows `exited`.
    LOG_INFOF("video probe: %s %s %d on %s", vlog::Quote(run.tool).c_str(),
              result.exited ? "ended with status" : "was ended by signal", result.exit_code,
              vlog::Quote(run.shownPath).c_str());
    return Error("the video tool cannot read this file");
  }
  return ParseProbe(answer, out);
}

}  // namespace filemeta
