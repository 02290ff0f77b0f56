// Loading the logging configuration: an XML document whose root element (any
// name) holds "filter" elements, each with the attribute "enabled" and the
// children "tag", "type" ("console", "file", "xml", "socket"), "level" and
// any number of "property" elements (attribute "name", the value as text).
//
// A filter with enabled="false" is checked but gets no writer. A later filter
// with the same tag replaces an earlier one. File writers' names are taken
// below the executable's folder; xml writers' names as given (relative to the
// current folder).
#pragma once

#include <string>
#include <vector>

#include "platform/log/Logger.h"

namespace vlog {

struct [[nodiscard]] LogConfigResult {
  bool ok = false;                 // false: the configuration cannot be used
  std::string messages;            // errors and warnings for the error output, in order
  std::vector<LogFilter> filters;  // the used filters
};

// Reads and checks the configuration and creates the writers of the used
// filters (opening their files). Never ends the process.
LogConfigResult LoadLogConfiguration(const std::string& path, const std::string& exe_folder);

// Discards every current writer, then loads the configuration. Its messages
// go to the error output; a configuration that cannot be used ends the
// process with exit code 1, otherwise its filters become the process's.
void ConfigureLoggingOrExit(const std::string& path, const std::string& exe_folder);

}  // namespace vlog
