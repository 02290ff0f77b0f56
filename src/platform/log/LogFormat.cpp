#include "platform/log/LogFormat.h"

#include <cstdio>
#include <ctime>
#include <limits>

#include "platform/base/Utf8.h"
#include "platform/log/Quote.h"

namespace vlog {

namespace {

const char* const kShortNames[] = {"FNST", "FINE", "DEBG", "TRAC", "INFO", "WARN", "EROR", "CRIT"};
const char* const kLevelNames[] = {"FINEST", "FINE", "DEBUG", "TRACE", "INFO", "WARNING", "ERROR", "CRITICAL"};

std::tm LocalTime(std::chrono::system_clock::time_point t) {
  std::time_t secs = std::chrono::system_clock::to_time_t(t);
  std::tm tm{};
  localtime_r(&secs, &tm);
  return tm;
}

std::string Strftime(const char* fmt, const std::tm& tm) {
  char buf[128];
  size_t n = std::strftime(buf, sizeof buf, fmt, &tm);
  return std::string(buf, n);
}

bool EndsWith(const std::string& s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

const char* LevelShortName(Level level) {
  int i = static_cast<int>(level);
  return (i >= 0 && i < 8) ? kShortNames[i] : "????";
}

bool ParseLevel(const std::string& text, Level* level) {
  for (int i = 0; i < 8; ++i) {
    if (text == kLevelNames[i]) {
      *level = static_cast<Level>(i);
      return true;
    }
  }
  return false;
}

std::string FormatLogRecord(std::string_view format, const LogRecord& rec, bool xml_escape) {
  std::tm tm = LocalTime(rec.created);
  std::string out;
  out.reserve(format.size() + rec.message.size() + 48);
  for (size_t i = 0; i < format.size(); ++i) {
    char c = format[i];
    if (c != '%') {
      out += c;
      continue;
    }
    if (i + 1 >= format.size()) break;  // a trailing '%' writes nothing
    char verb = format[++i];
    switch (verb) {
      case 'T': out += Strftime("%H:%M:%S %Z", tm); break;
      case 't': out += Strftime("%H:%M", tm); break;
      case 'D': out += Strftime("%Y/%m/%d", tm); break;
      case 'd': out += Strftime("%m/%d/%y", tm); break;
      case 'L': out += LevelShortName(rec.level); break;
      case 'S': out += xml_escape ? XmlEscape(rec.source) : rec.source; break;
      case 'M': out += xml_escape ? XmlEscape(rec.message) : rec.message; break;
      default: break;
    }
  }
  out += '\n';
  return out;
}

std::string FormatConsoleRecord(const LogRecord& rec) {
  std::tm tm = LocalTime(rec.created);
  std::string out = "[" + Strftime("%m/%d/%y %H:%M:%S", tm) + "] [" + LevelShortName(rec.level) + "] ";
  out += rec.message;
  out += '\n';
  return out;
}

namespace {

// Replaces every `from` in `text` by `to`.
void ReplaceAll(std::string* text, std::string_view from, std::string_view to) {
  for (size_t at = text->find(from); at != std::string::npos; at = text->find(from, at + to.size())) {
    text->replace(at, from.size(), to);
  }
}

// Spells a clang __PRETTY_FUNCTION__ text as GCC does, so that a name reads
// the same whichever compiler built the caller: "(anonymous namespace)"
// becomes "{anonymous}" and a lambda's "(anonymous class)::operator()" or
// "(lambda at file:line:col)::operator()" becomes "<lambda>" (its parameter
// list follows and is dropped like any other).
std::string GccSpelling(std::string_view pf) {
  std::string text(pf);
  ReplaceAll(&text, "(anonymous namespace)", "{anonymous}");
  ReplaceAll(&text, "(anonymous class)::operator()", "<lambda>");
  for (size_t at = text.find("(lambda at "); at != std::string::npos; at = text.find("(lambda at ", at + 1)) {
    size_t end = text.find(")::operator()", at);
    if (end == std::string::npos) break;
    text.replace(at, end + 13 - at, "<lambda>");
  }
  return text;
}

// The length of the member-function qualifiers (" const", " &&", ...) that
// start at `at` when a "::" follows them: those of an enclosing function
// within a nested name, as in "Foo::bar() const::<lambda()>".
size_t NestedQualifiers(std::string_view text, size_t at) {
  size_t end = at;
  for (bool again = true; again;) {
    again = false;
    for (std::string_view q : {" const", " volatile", " noexcept", " &&", " &"}) {
      if (text.compare(end, q.size(), q) == 0) {
        end += q.size();
        again = true;
        break;
      }
    }
  }
  return text.compare(end, 2, "::") == 0 ? end - at : 0;
}

}  // namespace

std::string OperationName(std::string_view pretty_function) {
  const std::string text = GccSpelling(pretty_function);
  std::string_view pf = text;
  // Drop the template argument listing that follows the parameters:
  // " [with T = int]" (GCC) or " [T = int]" (clang).
  for (size_t i = 0, depth = 0; i < pf.size(); ++i) {
    if (pf[i] == '(') ++depth;
    else if (pf[i] == ')' && depth > 0) --depth;
    else if (depth == 0 && pf.compare(i, 2, " [") == 0) {
      pf = pf.substr(0, i);
      break;
    }
  }

  // Copy the text without its top-level parameter lists; angle brackets
  // (templates, "<lambda()>") are kept whole. Operator names are copied
  // verbatim so that "operator<" or "operator()" do not confuse the scan.
  std::string out;
  int angle = 0;
  for (size_t i = 0; i < pf.size(); ++i) {
    if (pf.compare(i, 8, "operator") == 0 && (i == 0 || pf[i - 1] == ':' || pf[i - 1] == ' ')) {
      out.append("operator");
      i += 8;
      if (pf.compare(i, 2, "()") == 0) {
        out.append("()");
        i += 1;
        continue;
      }
      while (i < pf.size() && pf[i] != '(') out += pf[i++];
      --i;
      continue;
    }
    char c = pf[i];
    if (c == '<') {
      ++angle;
    } else if (c == '>' && angle > 0) {
      --angle;
    } else if (c == '(' && angle == 0) {
      int depth = 0;
      for (; i < pf.size(); ++i) {
        if (pf[i] == '(') ++depth;
        else if (pf[i] == ')' && --depth == 0) break;
      }
      if (i < pf.size()) i += NestedQualifiers(pf, i + 1);
      continue;
    }
    out += c;
  }
  // Trailing qualifiers of member functions.
  for (bool again = true; again;) {
    again = false;
    for (std::string_view q : {" const", " volatile", " noexcept", " &&", " &"}) {
      if (EndsWith(out, q)) {
        out.erase(out.size() - q.size());
        again = true;
      }
    }
  }
  // The return type (and words such as "static") precede the name.
  angle = 0;
  size_t start = 0;
  for (size_t i = 0; i < out.size(); ++i) {
    if (out.compare(i, 8, "operator") == 0) break;
    if (out[i] == '<') ++angle;
    else if (out[i] == '>' && angle > 0) --angle;
    else if (out[i] == ' ' && angle == 0) start = i + 1;
  }
  out.erase(0, start);
  // A return type ending in '*' or '&' sticks to the name: "char* Foo::bar".
  while (!out.empty() && (out[0] == '*' || out[0] == '&')) out.erase(0, 1);
  // A lambda is named without its parameters: "Foo::bar::<lambda>".
  for (size_t at = out.find("<lambda("); at != std::string::npos; at = out.find("<lambda(", at + 1)) {
    size_t end = out.find(")>", at);
    if (end == std::string::npos) break;
    out.replace(at, end + 2 - at, "<lambda>");
  }
  return out;
}

std::string DoubleQuoted(std::string_view text) {
  std::string out = "\"";
  AppendEscaped(&out, text, /*escape_quote=*/true);
  out += '"';
  return out;
}

std::string XmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    char c = text[i];
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: {
        // Control characters other than tab and line ends are not allowed in
        // XML 1.0 at all, not even escaped; neither are bytes that are not
        // UTF-8 (file names are bytes). Both become replacement characters.
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r') {
          out += '?';
          break;
        }
        uint32_t cp = 0;
        size_t len = platform::DecodeUtf8(text, i, &cp);
        if (len == 0) {
          out += "\xEF\xBF\xBD";
          i += 1;
          continue;
        }
        out.append(text.data() + i, len);
        i += len;
        continue;
      }
    }
    i += 1;
  }
  return out;
}

int64_t ParseSizeSuffix(std::string_view text, int64_t mult) {
  int64_t factor = 1;
  if (text.size() > 1) {
    switch (text.back()) {
      case 'G': case 'g': factor = mult * mult * mult; text.remove_suffix(1); break;
      case 'M': case 'm': factor = mult * mult; text.remove_suffix(1); break;
      case 'K': case 'k': factor = mult; text.remove_suffix(1); break;
      default: break;
    }
  }
  if (text.empty()) return 0;
  int64_t value = 0;
  const int64_t kMax = std::numeric_limits<int64_t>::max();
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
    if (value > (kMax - (c - '0')) / 10) return 0;
    value = value * 10 + (c - '0');
  }
  if (value > kMax / factor) return 0;
  return value * factor;
}

}  // namespace vlog
