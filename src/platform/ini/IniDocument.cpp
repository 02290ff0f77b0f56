/*
 * Reads, edits and writes INI text as a list of named sections, each with its options. Parse fills
 * a fresh document through AddSection and SetOption; Serialize writes the sections in list order
 * and the options in the order SetOption numbered them. Comments and blank lines are not kept.
 * Lookups of an option fall back to the default section, and GetString unfolds references on top
 * of the raw value. Serialize checks nothing itself, so CheckWritable has to come first when the
 * text must read back the same.
 */
#include "platform/ini/IniDocument.h"

#include <algorithm>
#include <cstdlib>

namespace platform::ini {

namespace {

// A fixed set, so that neither the locale nor a negative char matters, as they would with
// std::isspace.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::string TrimRight(std::string s) {
  while (!s.empty() && IsSpace(s.back())) s.pop_back();
  return s;
}

std::string Trim(const std::string& s) {
  size_t b = 0;
  while (b < s.size() && IsSpace(s[b])) ++b;
  size_t e = s.size();
  while (e > b && IsSpace(s[e - 1])) --e;
  return s.substr(b, e - b);
}

// Position of the first blank or tab followed by ";" or "#", or npos.
size_t CommentStart(const std::string& s) {
  // Written as i + 1 because size() - 1 would wrap on an empty string. A mark in the very first
  // place is not found here: Parse tests line[0] for it.
  for (size_t i = 0; i + 1 < s.size(); ++i) {
    if ((s[i] == ' ' || s[i] == '\t') && (s[i + 1] == ';' || s[i + 1] == '#')) return i;
  }
  return std::string::npos;
}

bool IsNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '.' || c == '-';
}

// Finds the first reference `open` NAME `close` where NAME is non-empty and
// made of name characters. Returns its start or npos; sets *name and *len.
size_t FindReference(const std::string& s, const std::string& open, const std::string& close,
                     std::string* name, size_t* len) {
  size_t from = 0;
  while ((from = s.find(open, from)) != std::string::npos) {
    size_t p = from + open.size();
    size_t q = p;
    while (q < s.size() && IsNameChar(s[q])) ++q;
    if (q > p && s.compare(q, close.size(), close) == 0) {
      *name = s.substr(p, q - p);
      *len = q + close.size() - from;
      return from;
    }
    // Moves on by one character only, as a real reference may start inside the failed one: in
    // "%(a%(b)s" the try at 0 stops at the second "%", and the one at 3 finds "b".
    ++from;
  }
  return std::string::npos;
}

// Searches the old text only, never what it has put in, so it ends even when `to` contains `from`.
// `from` must not be empty: the search would then stay at one place for ever.
void ReplaceAll(std::string* s, const std::string& from, const std::string& to) {
  std::string out;
  size_t pos = 0, hit;
  while ((hit = s->find(from, pos)) != std::string::npos) {
    out.append(*s, pos, hit - pos);
    out += to;
    pos = hit + from.size();
  }
  out.append(*s, pos, std::string::npos);
  *s = std::move(out);
}

Error TooDeep() {
  return Errorf("Possible cycle while unfolding variables: max depth of %d reached", IniDocument::kMaxExpansions);
}

}  // namespace

// The default section exists from the start and comes first, in parsed documents too.
IniDocument::IniDocument() { AddSection(kDefaultSection); }

IniDocument::Section* IniDocument::FindSection(const std::string& name) {
  for (auto& s : sections_) {
    if (s.name == name) return &s;
  }
  return nullptr;
}

const IniDocument::Section* IniDocument::FindSection(const std::string& name) const {
  for (const auto& s : sections_) {
    if (s.name == name) return &s;
  }
  return nullptr;
}

void IniDocument::AddSection(const std::string& section) {
  if (FindSection(section) == nullptr) sections_.push_back(Section{section, {}, 0});
}

bool IniDocument::HasSection(const std::string& section) const { return FindSection(section) != nullptr; }

void IniDocument::SetOption(const std::string& section, const std::string& option, const std::string& value) {
  // Must come before the lookup, which then cannot return null.
  AddSection(section);
  Section* s = FindSection(section);
  Option& o = s->options[option];
  o.value = value;
  // Setting an option again moves it to the end: after a, b and a again the positions are b 1 and
  // a 2, so Options lists b, a.
  o.position = s->next_position++;
}

// A section that does not exist is passed over, so its options still come from the default
// section.
const IniDocument::Option* IniDocument::FindOption(const std::string& section, const std::string& option) const {
  for (const std::string& name : {section, std::string(kDefaultSection)}) {
    const Section* s = FindSection(name);
    if (s == nullptr) continue;
    auto it = s->options.find(option);
    if (it != s->options.end()) return &it->second;
  }
  return nullptr;
}

Error IniDocument::RawString(const std::string& section, const std::string& option, std::string* value) const {
  const Option* o = FindOption(section, option);
  if (o == nullptr) return Errorf("option not found: %s", option.c_str());
  *value = o->value;
  return Error();
}

// Unfolds "%(name)s" until none is left, then "${name}". An option's value may therefore bring in
// a "${...}" that is unfolded, while "%(...)s" text from the environment stays as it is. `*value`
// is untouched on an error.
Error IniDocument::GetString(const std::string& section, const std::string& option, std::string* value) const {
  std::string v;
  if (Error err = RawString(section, option, &v)) return err;

  std::string name;
  size_t len = 0;
  int steps = 0;
  while (FindReference(v, "%(", ")s", &name, &len) != std::string::npos) {
    // One step replaces every occurrence of one name, so repeats cost nothing extra. An option
    // that refers to itself comes back each round and ends here.
    if (++steps >= kMaxExpansions) return TooDeep();
    // Looked up from the section asked for, even when the value came from the default one: with
    // url = %(host)s/x in the default section and host = a in web, url read from web is "a/x".
    const Option* ref = FindOption(section, name);
    // An empty option counts as missing when referred to, though reading it directly succeeds.
    if (ref == nullptr || ref->value.empty()) return Errorf("Option not found: %s", name.c_str());
    ReplaceAll(&v, "%(" + name + ")s", ref->value);
  }
  steps = 0;
  while (FindReference(v, "${", "}", &name, &len) != std::string::npos) {
    if (++steps >= kMaxExpansions) return TooDeep();
    const char* env = std::getenv(name.c_str());
    if (env == nullptr || *env == '\0') return Errorf("Option not found: %s", name.c_str());
    ReplaceAll(&v, "${" + name + "}", env);
  }
  *value = std::move(v);
  return Error();
}

std::vector<std::string> IniDocument::Sections() const {
  std::vector<std::string> names;
  for (const auto& s : sections_) names.push_back(s.name);
  return names;
}

// Lists the section's own options only, without those it would inherit from the default section;
// an unknown section gives an empty list.
std::vector<std::string> IniDocument::Options(const std::string& section) const {
  std::vector<std::pair<uint64_t, std::string>> order;
  if (const Section* s = FindSection(section)) {
    for (const auto& [name, o] : s->options) order.emplace_back(o.position, name);
  }
  std::sort(order.begin(), order.end());
  std::vector<std::string> names;
  for (auto& [pos, name] : order) names.push_back(std::move(name));
  return names;
}

// Works on `result` and moves it out at the end, so a failed parse leaves `*doc` as it was.
Error IniDocument::Parse(const std::string& text, IniDocument* doc) {
  IniDocument result;
  std::string section = kDefaultSection;
  bool named = false;  // a header with a non-empty name was read
  std::string option;  // the option a continuation line extends

  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string raw = text.substr(pos, end - pos);
    pos = end + 1;
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    // Measured before the comment is cut, so a long comment also counts.
    if (raw.size() >= kMaxLine) return Errorf("line too long (%zu bytes)", raw.size());

    std::string line = raw;
    size_t cut = CommentStart(line);
    if (cut != std::string::npos) line.resize(cut);
    line = TrimRight(std::move(line));
    // Leaves `option` set: a continuation line may follow a blank or comment line.
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;

    if (line[0] == '[' && line.back() == ']') {
      std::string name = line.size() >= 2 ? Trim(line.substr(1, line.size() - 2)) : std::string();
      // "[]" leads back to the default section and turns continuation lines off.
      named = !name.empty();
      section = named ? name : std::string(kDefaultSection);
      result.AddSection(section);
      // Otherwise an indented line right after the header would create the previous section's
      // option in this one.
      option.clear();
      continue;
    }

    bool indented = line[0] == ' ' || line[0] == '\t';
    if (indented && named && !option.empty()) {
      Section* s = result.FindSection(section);
      // Appends without SetOption, so the option keeps its position. "a:" followed by an indented
      // "b" gives a line feed and "b".
      s->options[option].value += "\n" + Trim(line);
      continue;
    }

    // The first of either mark splits the line: "a=b:c" is option a with the value "b:c".
    size_t sep = line.find_first_of("=:");
    std::string name = sep == std::string::npos ? std::string() : Trim(line.substr(0, sep));
    // An indented line that continues nothing is an error, even if it reads "a = b".
    if (sep == std::string::npos || name.empty() || indented) {
      return Errorf("could not parse line: %s", raw.c_str());
    }
    result.SetOption(section, name, Trim(line.substr(sep + 1)));
    option = name;
  }
  *doc = std::move(result);
  return Error();
}

Error IniDocument::CheckWritable() const {
  auto clean = [](const std::string& s) {
    return s == Trim(s) && s.find_first_of("\n\r") == std::string::npos && CommentStart(s) == std::string::npos;
  };
  // A value is written as its first line after "name: " and each further line
  // as a continuation line, a tab and the line. Reading gives back the first
  // line, then for each continuation line a line feed and the line trimmed;
  // an empty continuation line is skipped and a blank or tab before ";" or
  // "#" starts a comment. Returns what keeps the value from reading back, or
  // nullptr.
  auto value_problem = [&clean](const std::string& name, const std::string& value) -> const char* {
    const char* marks = "line break, comment mark or outer blanks";
    size_t end = value.find('\n');
    std::string first = value.substr(0, end);
    // A leading ";" or "#" would follow the blank after the colon and be cut.
    if (!clean(first) || (!first.empty() && (first[0] == ';' || first[0] == '#'))) return marks;
    // The 2 is the colon and blank that Serialize adds; Parse refuses a line of kMaxLine bytes or
    // more.
    if (name.size() + 2 + first.size() >= kMaxLine) return "too long";
    while (end != std::string::npos) {
      size_t begin = end + 1;
      end = value.find('\n', begin);
      std::string line = value.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
      // A value ending in a line feed is refused here: "a" and a line feed leave an empty last
      // line, which Parse would skip.
      if (line.empty() || !clean(line) || line[0] == ';' || line[0] == '#') return marks;
      if (1 + line.size() >= kMaxLine) return "too long";
    }
    return nullptr;
  };
  for (const auto& s : sections_) {
    // The same condition as in Serialize: an empty default section is not written, so its name is
    // not judged.
    bool written = s.name != kDefaultSection || !s.options.empty();
    if (written && (s.name.empty() || !clean(s.name) || s.name.size() + 2 >= kMaxLine)) {
      return Errorf("section name %s cannot be stored", s.name.c_str());
    }
    for (const auto& [name, o] : s.options) {
      // A name "a:b" with the value c would read back as a with "b: c"; a name "[a" with the value
      // "b]" would read back as a section header.
      if (name.empty() || !clean(name) || name.find_first_of("=:") != std::string::npos || name[0] == '#' ||
          name[0] == ';' || name[0] == '[') {
        return Errorf("option name %s cannot be stored", name.c_str());
      }
      if (const char* problem = value_problem(name, o.value)) {
        return Errorf("value of option %s cannot be stored (%s)", name.c_str(), problem);
      }
    }
  }
  return Error();
}

std::string IniDocument::Serialize() const {
  std::string out;
  for (const auto& s : sections_) {
    if (s.name == kDefaultSection && s.options.empty()) continue;
    out += "\n[" + s.name + "]\n";
    for (const std::string& name : Options(s.name)) {
      // `at` cannot throw: the names were just listed from a section of this name, and names are
      // unique in the list.
      std::string value = s.options.at(name).value;
      ReplaceAll(&value, "\n", "\n\t");  // further lines as continuation lines
      out += name + ": " + value + "\n";
    }
  }
  out += "\n";
  return out;
}

}  // namespace platform::ini
