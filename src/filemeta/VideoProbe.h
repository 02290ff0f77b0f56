// The video tool's probe (ffprobe, staged as bin/ffprobe.exe beside the
// video tool): a video's or a sound's length and a video's pixel size.
//
// The probe reads the file the caller opened, handed to it as descriptor 3
// ("/dev/fd/3", as the thumbnail tools are given theirs: no name reaches the
// tool), runs at nice 10 with the idle I/O class and a time limit, and
// writes JSON to its output, which is kept up to kMaxProbeOutput bytes (a
// probe that writes more is killed). ParseProbe is the pure step, tested as
// a table; RunProbe the action. Safe from any thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/Error.h"

namespace filemeta {

inline constexpr size_t kMaxProbeOutput = 64 * 1024;
// Nesting deeper than this is no probe's answer, and is never parsed.
inline constexpr int kMaxProbeDepth = 16;

struct ProbeFacts {
  int64_t lengthMs = -1;  // -1: not given
  uint32_t width = 0, height = 0;  // of the first video stream; 0: none
  bool hasVideo = false;
};

// The probe's arguments for the file it receives as descriptor 3.
std::vector<std::string> ProbeArgs();

// The facts in the probe's JSON answer: the container's duration (else the
// first stream's), the first video stream's size. An error for text that is
// not such an answer.
Error ParseProbe(const std::string& json, ProbeFacts* out);

struct ProbeRun {
  std::string tool;          // path of the probe
  int fd = -1;               // the open file, passed as descriptor 3
  std::string shownPath;     // names the file in messages
  int64_t limitMs = 10000;   // killed after this long
  const std::atomic<bool>* cancel = nullptr;  // the service stops: killed
};

// Runs the probe and parses its answer. An error says in words why there is
// no answer (the tool is missing, ran too long, failed, or answered nonsense).
Error RunProbe(const ProbeRun& run, ProbeFacts* out);

}  // namespace filemeta
