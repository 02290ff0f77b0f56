/*
 * Makes text ready to print: records as JSON, names with their control characters escaped, and
 * tables laid out by terminal columns instead of bytes. CodePointWidth is the one source of
 * widths; DisplayWidth adds them up, CutToWidth cuts by them, and RenderTable pads by both, so the
 * columns line up for wide characters too. Names should go through Printable before they are
 * measured, as an escape takes more columns than the character it replaces.
 */
#include "Text.h"

#include "util/sizetext.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <map>

#include <locale.h>
#include <wchar.h>

#include "platform/base/Utf8.h"
#include "platform/thrift/TType.h"

namespace vlctl {

namespace {

const char kHex[] = "0123456789abcdef";

// The columns a code point takes, by the C library's tables under a UTF-8
// locale of this thread's own (the process's locale is left as it is); a
// character it cannot tell (unassigned, or no such locale) takes one column.
size_t CodePointWidth(uint32_t cp) {
  // Made once on first use and kept for the life of the process; the second name is tried where
  // the system lacks the first.
  static const locale_t utf8 = [] {
    locale_t l = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    if (l == static_cast<locale_t>(0)) l = ::newlocale(LC_CTYPE_MASK, "en_US.UTF-8", static_cast<locale_t>(0));
    return l;
  }();
  if (utf8 == static_cast<locale_t>(0)) return 1;
  // uselocale changes the calling thread alone, and the old locale is put back below, so other
  // code on this thread keeps its own.
  const locale_t old = ::uselocale(utf8);
  const int w = ::wcwidth(static_cast<wchar_t>(cp));
  ::uselocale(old);
  // wcwidth gives -1 for what it cannot tell. A width of 0, as for combining marks, is kept.
  return w < 0 ? 1 : static_cast<size_t>(w);
}

}  // namespace

namespace {

// The `"name":` texts of a record's fields, made once per table.
const std::vector<std::string>& KeysOf(const platform::thrift::TStructTable& table) {
  // Records of one table tend to come in a row, so the last table is remembered to skip the map
  // search. The remembered pointer stays good because std::map does not move its elements. Tables
  // are known by address, so each must stay in place and unchanged while the thread lives.
  thread_local const platform::thrift::TStructTable* last = nullptr;
  thread_local const std::vector<std::string>* lastKeys = nullptr;
  if (&table == last) return *lastKeys;
  thread_local std::map<const platform::thrift::TStructTable*, std::vector<std::string>> cache;
  auto [it, added] = cache.try_emplace(&table);
  if (added) {
    for (const platform::thrift::TFieldRow& f : table.fields) {
      std::string key;
      AppendJsonString(&key, f.name);
      it->second.push_back(key + ":");
    }
  }
  last = &table;
  lastKeys = &it->second;
  return it->second;
}

template <typename T>
void AppendInt(std::string* out, T v) {
  // The longest 64-bit value, -9223372036854775808, takes 20 characters, so to_chars has room. It
  // writes no closing null, hence the append up to r.ptr.
  char text[24];
  const auto r = std::to_chars(text, text + sizeof text, v);
  out->append(text, r.ptr);
}

}  // namespace

void AppendJsonRecord(std::string* out, const platform::thrift::TStructTable& table, const void* record) {
  const std::vector<std::string>& keys = KeysOf(table);
  out->push_back('{');
  for (size_t i = 0; i < table.fields.size(); ++i) {
    const platform::thrift::TFieldRow& f = table.fields[i];
    if (i) out->push_back(',');
    out->append(keys[i]);
    // The table gives the field's place and its type tag picks the cast, so `record` must be the
    // very struct the table describes; nothing checks it. The const_cast serves the accessor's
    // signature, and the field is only read.
    const void* at = f.member.at(const_cast<void*>(record));
    switch (f.type) {
      case platform::thrift::T_I32: AppendInt(out, *static_cast<const int32_t*>(at)); break;
      case platform::thrift::T_I64: AppendInt(out, *static_cast<const int64_t*>(at)); break;
      case platform::thrift::T_STRING: AppendJsonString(out, *static_cast<const std::string*>(at)); break;
      // A field of another type still gets a value, so the record stays valid JSON.
      default: *out += "null"; break;
    }
  }
  out->push_back('}');
}

std::string Printable(std::string_view s) {
  std::string valid;
  // Invalid bytes are dealt with first, so the loop can treat 0xC2 as the start of a two-byte
  // character.
  platform::AppendValidUtf8(&valid, s);
  std::string out;
  out.reserve(valid.size());
  for (size_t i = 0; i < valid.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(valid[i]);
    if (c == '\\') {
      out += "\\\\";  // so that a name with "\n" in it differs from one with a line break
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c < 0x20 || c == 0x7F) {
      out += "\\x";
      // The two halves of the byte become two hex digits: escape, 0x1B, is written as \x1b.
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    } else if (c == 0xC2 && i + 1 < valid.size() && static_cast<unsigned char>(valid[i + 1]) < 0xA0) {
      // C1 controls (U+0080..U+009F) steer some terminals too.
      const unsigned char c1 = static_cast<unsigned char>(valid[++i]);
      out += "\\u00";
      out.push_back(kHex[c1 >> 4]);
      out.push_back(kHex[c1 & 15]);
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

size_t DisplayWidth(std::string_view s) {
  size_t width = 0;
  for (size_t i = 0; i < s.size();) {
    uint32_t cp = 0;
    size_t n = platform::DecodeUtf8(s, i, &cp);
    // A byte that does not decode counts as one column and one byte; CutToWidth does the same, so
    // both agree on broken text.
    if (n == 0) {
      ++width;
      ++i;
      continue;
    }
    width += CodePointWidth(cp);
    i += n;
  }
  return width;
}

std::string CutToWidth(std::string_view s, size_t width) {
  if (DisplayWidth(s) <= width) return std::string(s);
  if (width == 0) return "";
  size_t used = 0, end = 0;
  for (size_t i = 0; i < s.size();) {
    uint32_t cp = 0;
    size_t n = platform::DecodeUtf8(s, i, &cp);
    size_t w = n == 0 ? 1 : CodePointWidth(cp);
    if (n == 0) n = 1;
    // One column is held back for the ellipsis: "abcdefgh" at width 5 becomes "abcd…". A
    // two-column character that would cross the limit is dropped whole, so the result can be one
    // column short. Width 0 has returned above, so the subtraction cannot wrap.
    if (used + w > width - 1) break;
    used += w;
    i += n;
    end = i;
  }
  return std::string(s.substr(0, end)) + "\u2026";
}

std::string HumanSize(int64_t bytes) { return util::SizeText(bytes); }

std::string RenderTable(const Table& t, size_t width, const std::vector<size_t>& right) {
  const size_t cols = t.header.size();
  std::vector<size_t> w(cols, 0);
  auto measure = [&](const std::vector<std::string>& row) {
    for (size_t c = 0; c < cols && c < row.size(); ++c) w[c] = std::max(w[c], DisplayWidth(row[c]));
  };
  measure(t.header);
  for (const auto& r : t.rows) measure(r);
  if (width > 0) {
    size_t total = 0;
    // Two blanks stand between columns and none after the last.
    for (size_t c = 0; c < cols; ++c) total += w[c] + (c + 1 < cols ? 2 : 0);
    // Takes columns off the widest shrinkable column until the line fits.
    while (total > width) {
      size_t pick = cols;
      for (size_t c : t.shrinkable) {
        // Columns of 8 or less are left alone; among the others the widest is picked.
        if (c < cols && w[c] > 8 && (pick == cols || w[c] > w[pick])) pick = c;
      }
      // Nothing is left to shrink, so the table stays wider than the terminal.
      if (pick == cols) break;
      // One step takes at most about half the column. With a total of 100, a width of 80 and a
      // column of 50, up to 25 may go and 20 suffice, leaving 30. If more were needed, the next
      // round would pick the widest column anew.
      const size_t take = std::min(total - width, w[pick] - std::max<size_t>(8, w[pick] / 2));
      w[pick] -= std::max<size_t>(take, 1);
      total -= std::max<size_t>(take, 1);
    }
  }
  std::string out;
  auto line = [&](const std::vector<std::string>& row) {
    std::string l;
    for (size_t c = 0; c < cols; ++c) {
      std::string cell = CutToWidth(c < row.size() ? row[c] : "", w[c]);
      // The cell was cut to w[c] just before, so this cannot go below zero.
      const size_t pad = w[c] - DisplayWidth(cell);
      const bool last = c + 1 == cols;
      if (std::find(right.begin(), right.end(), c) != right.end()) {
        l.append(pad, ' ');
        l += cell;
      } else {
        l += cell;
        if (!last) l.append(pad, ' ');
      }
      if (!last) l += "  ";
    }
    while (!l.empty() && l.back() == ' ') l.pop_back();
    out += l;
    out += '\n';
  };
  line(t.header);
  for (const auto& r : t.rows) line(r);
  return out;
}

std::string Grouped(int64_t n) {
  std::string digits = std::to_string(n < 0 ? -n : n);
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in where the digits still to come are a multiple of three: in 1234567 that is
    // before the 2 (six left) and the 5 (three left), giving 1,234,567. The test on i keeps 123456
    // from starting with a comma.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return (n < 0 ? "-" : "") + out;
}

}  // namespace vlctl
