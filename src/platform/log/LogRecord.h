// One log record as the writers receive it: made once per log call and copied
// into each writer's queue.
#pragma once

#include <chrono>
#include <string>

#include "platform/log/Log.h"

namespace vlog {

struct LogRecord {
  Level level = Level::INFO;
  std::chrono::system_clock::time_point created;
  std::string source;   // qualified operation name, ':', source line
  std::string message;  // the text, without a line end
};

// The short name written for a level: "FNST", "FINE", "DEBG", "TRAC", "INFO",
// "WARN", "EROR", "CRIT".
const char* LevelShortName(Level level);

// Parses one of the eight level names, upper case exactly. False otherwise.
bool ParseLevel(const std::string& text, Level* level);

}  // namespace vlog
