// The process-wide set of filters behind the Log.h macros.
//
// A filter is a writer's queue with a minimum level and a tag. The set starts
// as one console writer at DEBUG; configuration replaces it whole. The set is
// guarded by a reader/writer lock held shared while a record is handed to the
// queues, so a replaced writer has received every record logged before the
// replacement; it is then drained and closed.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/log/Log.h"
#include "platform/log/LogQueue.h"

namespace vlog {

struct LogFilter {
  std::string tag;
  Level level = Level::DEBUG;
  std::shared_ptr<LogQueue> queue;
};

// Replaces every filter of the process; an empty set turns logging off.
void InstallFilters(std::vector<LogFilter> filters);

// A filter around `writer` (its queue starts a thread).
LogFilter MakeFilter(std::string tag, Level level, std::unique_ptr<LogWriter> writer);

}  // namespace vlog
