// Texts for people and for scripts: JSON strings, terminal-safe cells and
// their width on a terminal, byte sizes and the fitting of tables to a width.
// Pure functions; safe from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/JsonString.h"
#include "platform/thrift/TStruct.h"

namespace vlctl {

// JSON strings as every part of the system writes them.
using platform::AppendJsonString;

// Appends an RPC record as a JSON object whose keys are the wire names of its
// fields, in field order (records of i32, i64 and string fields only).
void AppendJsonRecord(std::string* out, const platform::thrift::TStructTable& table, const void* record);

template <typename R>
void AppendJson(std::string* out, const R& record) {
  AppendJsonRecord(out, TableOf(static_cast<const R*>(nullptr)), &record);
}

// `s` as one line for a terminal: valid UTF-8 (U+FFFD for invalid bytes),
// with tab, newline and every other control character written as an escape
// ("\t", "\n", "\x1b"), so a name can neither break a line nor steer the
// terminal; a backslash is doubled ("\\\\"), so every escape reads one way.
std::string Printable(std::string_view s);

// The columns a valid UTF-8 text takes on a terminal: East Asian wide and
// full-width characters count two, combining marks none.
size_t DisplayWidth(std::string_view s);

// The longest start of `s` that fits `width` columns; when `s` is cut, its
// last column is "…".
std::string CutToWidth(std::string_view s, size_t width);

// "0 B", "999 B", "1.0 KiB", "12.3 MiB", ...
std::string HumanSize(int64_t bytes);
// 1204 as "1,204".
std::string Grouped(int64_t n);

// A table: a header row and rows of printable cells.
struct Table {
  std::vector<std::string> header;
  std::vector<std::vector<std::string>> rows;
  // Columns that may be cut to fit a width, widest need first; the others
  // keep their width.
  std::vector<size_t> shrinkable;
};

// The table as lines, columns two blanks apart, left-aligned (the columns in
// `right` right-aligned). With a `width` above 0, shrinkable columns are cut
// (each to no fewer than 8 columns) until every line fits when it can.
std::string RenderTable(const Table& t, size_t width, const std::vector<size_t>& right = {});

}  // namespace vlctl
