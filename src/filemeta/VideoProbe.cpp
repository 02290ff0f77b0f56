#include "filemeta/VideoProbe.h"

#include <cmath>
#include <cstdlib>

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
        ++i;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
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
  if (s.empty() || s.size() > 32 || s.find_first_not_of("0123456789.") != std::string::npos) return -1;
  char* end = nullptr;
  const double seconds = std::strtod(s.c_str(), &end);
  if (end != s.c_str() + s.size() || !std::isfinite(seconds) || seconds < 0 || seconds > 3.2e10) return -1;
  return static_cast<int64_t>(std::llround(seconds * 1000));
}

uint32_t Side(const json& stream, const char* key) {
  auto it = stream.find(key);
  if (it == stream.end() || !it->is_number_integer()) return 0;
  const int64_t v = it->get<int64_t>();
  return v > 0 && v <= 1000000 ? static_cast<uint32_t>(v) : 0;
}

}  // namespace

std::vector<std::string> ProbeArgs() {
  return {"-v", "error", "-hide_banner", "-of", "json", "-show_entries",
          "format=duration:stream=codec_type,width,height,duration", "/dev/fd/" + std::to_string(platform::kFirstPassedFd)};
}

Error ParseProbe(const std::string& text, ProbeFacts* out) {
  *out = ProbeFacts();
  if (text.size() > kMaxProbeOutput || !ShallowEnough(text, kMaxProbeDepth)) {
    return Error("the video tool's answer is not one it gives");
  }
  const json doc = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!doc.is_object()) return Error("the video tool's answer is not one it gives");
  auto format = doc.find("format");
  if (format != doc.end() && format->is_object()) {
    auto d = format->find("duration");
    if (d != format->end()) out->lengthMs = DurationMs(*d);
  }
  auto streams = doc.find("streams");
  if (streams != doc.end() && streams->is_array()) {
    for (const json& s : *streams) {
      if (!s.is_object()) continue;
      if (out->lengthMs < 0) {
        auto d = s.find("duration");
        if (d != s.end()) out->lengthMs = DurationMs(*d);
      }
      auto type = s.find("codec_type");
      if (out->hasVideo || type == s.end() || !type->is_string() || *type != "video") continue;
      out->hasVideo = true;
      out->width = Side(s, "width");
      out->height = Side(s, "height");
      if (out->width == 0 || out->height == 0) out->width = out->height = 0;
    }
  }
  return Error();
}

Error RunProbe(const ProbeRun& run, ProbeFacts* out) {
  *out = ProbeFacts();
  std::string answer;
  platform::ProgramOptions options;
  options.background = true;
  options.time_limit_ms = run.limitMs;
  options.cancel = run.cancel;
  options.pass_fds.push_back(run.fd);
  options.output = &answer;
  options.output_limit = kMaxProbeOutput;
  platform::ProgramResult result;
  if (Error err = platform::RunProgramWith(options, run.tool, ProbeArgs(), &result)) {
    LOG_ERRORF("video probe: %s", err.message().c_str());
    return Error("the video tool cannot be started");
  }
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
    LOG_INFOF("video probe: %s %s %d on %s", vlog::Quote(run.tool).c_str(),
              result.exited ? "ended with status" : "was ended by signal", result.exit_code,
              vlog::Quote(run.shownPath).c_str());
    return Error("the video tool cannot read this file");
  }
  return ParseProbe(answer, out);
}

}  // namespace filemeta
