// Text helpers of the logging facility: record formats, the source of a log
// call, quoting and size texts. Pure functions, safe from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/log/LogRecord.h"

namespace vlog {

inline constexpr const char* kDefaultFormat = "[%D %T] [%L] (%S) %M";

// Formats `rec` by `format` and appends a line end. Verbs (local time, zero
// padded): %T "hh:mm:ss ZONE", %t "hh:mm", %D "yyyy/mm/dd", %d "mm/dd/yy",
// %L short level, %S source, %M message. A '%' with any other character
// writes nothing for the two. With `xml_escape` the source and message are
// escaped for XML element text.
std::string FormatLogRecord(std::string_view format, const LogRecord& rec, bool xml_escape = false);

// The console form: "[mm/dd/yy hh:mm:ss] [LEVL] message\n".
std::string FormatConsoleRecord(const LogRecord& rec);

// Reduces a __PRETTY_FUNCTION__ text to the qualified operation name
// ("Error VelmoraDB::Init(const string&)" -> "VelmoraDB::Init"), spelled
// alike for GCC and clang: "{anonymous}::Helper", "Foo::bar::<lambda>".
std::string OperationName(std::string_view pretty_function);

// The text inside double quotes, escaped as Quote.h escapes (with '"' as
// "\"" too) but never cut: for the configuration's own paths.
std::string DoubleQuoted(std::string_view text);

// Escapes &, <, >, " and ' for XML text and attributes; control characters
// become '?' and bytes that are not UTF-8 the replacement character U+FFFD.
std::string XmlEscape(std::string_view text);

// A decimal number optionally followed by K, M or G (either case), which
// multiply by `mult`, `mult`^2 or `mult`^3. Any other form, or an overflow, is 0.
int64_t ParseSizeSuffix(std::string_view text, int64_t mult);

}  // namespace vlog
