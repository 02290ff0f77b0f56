/*
 * Turns typed text into checked values, with a usage outcome or false for what does not fit.
 * Length and digits are tested before a number is converted, so the conversions can neither throw
 * nor overflow. The date checks build on each other, from month to day to search bounds. Import
 * folders are first normalised as text and only then looked up on disk.
 */
#include "Inputs.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace vlctl {

namespace {

bool Digits(const std::string& s, size_t at, size_t n) {
  if (at + n > s.size()) return false;
  for (size_t i = at; i < at + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
  }
  return true;
}

int Number(const std::string& s, size_t at, size_t n) { return std::stoi(s.substr(at, n)); }

bool IsFolder(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

Outcome ParseAddress(const std::string& text, std::string* host, int* port) {
  // The last colon splits the text, so a host may contain colons itself: "::1:9090" gives host
  // "::1" and port 9090.
  const size_t colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 == text.size() ||
      !Digits(text, colon + 1, text.size() - colon - 1) ||
      text.size() - colon - 1 > 5) {
    return Usage("--address wants HOST:PORT, not \"" + text + "\"");
  }
  *host = text.substr(0, colon);
  *port = std::stoi(text.substr(colon + 1));
  // Five digits still allow 65536 to 99999 and 0. Host and port are already set here, so callers
  // must not use them after a failure.
  if (*port < 1 || *port > 65535) return Usage("--address: no port " + text.substr(colon + 1));
  return Done();
}

bool IsMonth(const std::string& t) {
  if (t.size() != 7 || t[4] != '-' || !Digits(t, 0, 4) || !Digits(t, 5, 2)) return false;
  const int y = Number(t, 0, 4), m = Number(t, 5, 2);
  return y >= 1000 && m >= 1 && m <= 12;
}

bool IsDate(const std::string& t) {
  // IsMonth runs first and guarantees a month of 1 to 12, which keeps the index into kDays in
  // range.
  if (t.size() != 10 || t[7] != '-' || !IsMonth(t.substr(0, 7)) || !Digits(t, 8, 2)) return false;
  const int y = Number(t, 0, 4), m = Number(t, 5, 2), d = Number(t, 8, 2);
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  // 2024-02 and 2000-02 end on day 29, 1900-02 on 28.
  const int last = kDays[m - 1] + (m == 2 && leap ? 1 : 0);
  return d >= 1 && d <= last;
}

Outcome SearchBounds(const std::string& from, const std::string& to, std::string* begin, std::string* end) {
  if (!IsDate(from)) return Usage("--from wants a date YYYY-MM-DD, not \"" + from + "\"");
  if (!IsDate(to)) return Usage("--to wants a date YYYY-MM-DD, not \"" + to + "\"");
  // Comparing as text is enough: with fixed widths and the year first, text order is date order.
  if (from > to) return Usage("--from " + from + " is after --to " + to);
  *begin = from + " 00:00:00";
  *end = to + " 23:59:59";
  return Done();
}

Outcome ParseId(const std::string& text, int32_t* id) {
  // Ten digits always fit a long long, so the range check below sees the true value.
  if (text.empty() || text.size() > 10 || !Digits(text, 0, text.size())) {
    return Usage("\"" + text + "\" is not an id");
  }
  const long long v = std::stoll(text);
  if (v < 1 || v > 2147483647) return Usage("\"" + text + "\" is not an id");
  *id = static_cast<int32_t>(v);
  return Done();
}

std::string AbsolutePath(const std::string& path, const std::string& cwd) {
  const std::string full = !path.empty() && path[0] == '/' ? path : cwd + "/" + path;
  std::vector<std::string> parts;
  size_t i = 0;
  // Works on the text alone and does not resolve symbolic links: "/a/./b/../c/" gives "/a/c". A
  // ".." at the top is dropped, so the result never climbs above "/".
  while (i <= full.size()) {
    size_t j = full.find('/', i);
    if (j == std::string::npos) j = full.size();
    const std::string part = full.substr(i, j - i);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    i = j + 1;
  }
  std::string out;
  for (const std::string& p : parts) out += "/" + p;
  return out.empty() ? "/" : out;
}

Outcome ResolveImportFolder(const std::string& dir, const std::string& sub, const std::string& cwd,
                            std::string* root, std::string* subPath) {
  if (dir.empty()) return Usage("import wants a folder");
  *root = AbsolutePath(dir, cwd);
  struct stat st;
  if (::stat(root->c_str(), &st) != 0) {
    return Usage("no folder " + *root + " (" + std::strerror(errno) + ")");
  }
  if (!S_ISDIR(st.st_mode)) return Usage(*root + " is not a folder");
  subPath->clear();
  if (sub.empty() || sub == "/" || sub == ".") return Done();
  // A sub-path that starts with the folder itself is taken as a path below it.
  std::string below = sub;
  // The closing slash stops "/a/bc" from passing as a path inside "/a/b".
  const std::string prefix = *root == "/" ? "/" : *root + "/";
  if (below.compare(0, prefix.size(), prefix) == 0) below = below.substr(prefix.size());
  // With root "/a/b", both "c" and "/a/b/c" become "/a/b/c" and yield "/c". "../x" becomes "/a/x"
  // and is refused below.
  const std::string full = AbsolutePath(below[0] == '/' ? below.substr(1) : below, *root);
  if (full == *root) return Done();
  if (full.compare(0, prefix.size(), prefix) != 0) {
    return Usage("--sub " + sub + " is outside " + *root);
  }
  if (!IsFolder(full)) return Usage("--sub: no folder " + full);
  *subPath = full.substr(root->size() == 1 ? 0 : root->size());
  return Done();
}

}  // namespace vlctl
