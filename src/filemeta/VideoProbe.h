// The video tool's probe (ffprobe, staged as bin/ffprobe.exe beside the
// video tool): a video's or a sound's length, a video's pixel size, and what
// the container records of the capture: its time and place.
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
  // The capture time as local "YYYY-MM-DD hh:mm:ss"; empty when the file
  // records none that reads as one (see ParseProbe).
  std::string captureTime;
  // The capture place in millionths of a degree, truncated toward zero.
  bool hasPlace = false;
  int32_t lat = 0, lng = 0;
};

// The probe's arguments for the file it receives as descriptor 3.
std::vector<std::string> ProbeArgs();

// The latest year a capture time may have: the local year after this one.
int LatestCaptureYear();

// A container's time stamp as local "YYYY-MM-DD hh:mm:ss", or empty.
// Accepted: "YYYY-MM-DD", "T" or a blank, "hh:mm:ss", an optional fraction,
// then "Z", an offset ("+hh:mm", "+hhmm", "+hh") or nothing. With
// `wallClock` the time is kept as written, whatever its zone; otherwise a
// zoned time is converted to local time and a zoneless one is local already.
// Empty for any other text, for a day or time that does not exist, for the
// container epochs 1904-01-01 and 1970-01-01 (fields left empty), and for a
// year before 1970 or after `latestYear`.
std::string ContainerTime(const std::string& text, bool wallClock, int latestYear);

// An ISO 6709 place in decimal degrees, "+DD.DDDD+DDD.DDDD" with an
// optional altitude and the closing "/" ("+37.3324-122.0297+010.000/"), in
// millionths of a degree truncated toward zero; false for anything else or
// beyond 90 and 180 degrees.
bool ParseIso6709(const std::string& text, int32_t* lat, int32_t* lng);

// The facts in the probe's JSON answer: the container's duration (else the
// first stream's), the first video stream's size, the capture time (the
// first that reads as one of QuickTime's "com.apple.quicktime.creationdate",
// kept as the phone's wall-clock time, the container's "creation_time" and
// the first video stream's, both in local time) and the place (QuickTime's
// "com.apple.quicktime.location.ISO6709", else "location"). An error for
// text that is not such an answer.
Error ParseProbe(const std::string& json, ProbeFacts* out, int latestYear = LatestCaptureYear());

// The probe's place beside the video tool `videoTool`: its folder followed
// by "/ffprobe.exe"; empty when `videoTool` is empty.
std::string ProbeBeside(const std::string& videoTool);

struct ProbeRun {
  std::string tool;          // path of the probe
  int fd = -1;               // the open file, passed as descriptor 3
  std::string shownPath;     // names the file in messages
  int64_t limitMs = 10000;   // killed after this long
  const std::atomic<bool>* cancel = nullptr;  // the service stops: killed
  const std::atomic<bool>* alsoCancel = nullptr;  // a second such flag (an import's stop)
};

// Runs the probe and parses its answer. An error says in words why there is
// no answer (the tool is missing, ran too long, failed, or answered nonsense).
Error RunProbe(const ProbeRun& run, ProbeFacts* out);

}  // namespace filemeta
