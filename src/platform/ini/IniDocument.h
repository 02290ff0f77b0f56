// IniDocument: an INI-style settings document held in memory.
//
// Sections are kept in the order of their creation; a section named "DEFAULT"
// always exists and comes first. Each option carries a position, the next
// number of its section when it was set: setting an existing option replaces
// its value and moves it to the end of its section's order. Lookups fall back
// to "DEFAULT".
//
// Text form read (Parse): comments after a blank or tab followed by ";" or
// "#" are cut; lines starting with "#" or ";" are skipped; "[name]" opens a
// section; "name = value" or "name: value" sets an option; a line starting
// with a blank or tab continues the current option of a named section.
// Text form written (Serialize): for each section in creation order ("DEFAULT"
// only when it holds options) a line end, "[name]" and a line end, then one
// "name: value" line per option in position order, a value's further lines
// each as a continuation line (a tab and the line); one more line end at the
// end. Writing removes nothing from the document.
//
// Not thread-safe: the owner serialises access.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/base/Error.h"

namespace platform::ini {

class IniDocument {
 public:
  static constexpr const char* kDefaultSection = "DEFAULT";
  // Lines of this many bytes or more (without their line end) are refused.
  static constexpr size_t kMaxLine = 65536;
  // Reference expansion gives up at this many replacements of one kind.
  static constexpr int kMaxExpansions = 200;

  IniDocument();

  // Parses a document from its text form. On error *doc is left unchanged.
  static Error Parse(const std::string& text, IniDocument* doc);

  // Adds an empty section if none of that name exists.
  void AddSection(const std::string& section);
  // Sets an option, creating its section when absent.
  void SetOption(const std::string& section, const std::string& option, const std::string& value);
  bool HasSection(const std::string& section) const;

  // The value as stored, from `section` or else from "DEFAULT".
  Error RawString(const std::string& section, const std::string& option, std::string* value) const;
  // The value with references expanded: first "%(name)s" by the option of
  // that name (same section, else "DEFAULT"), then "${NAME}" by the
  // environment variable.
  Error GetString(const std::string& section, const std::string& option, std::string* value) const;

  // Section names in creation order.
  std::vector<std::string> Sections() const;
  // Option names of a section in position order.
  std::vector<std::string> Options(const std::string& section) const;

  // Checks that every name and value would be parsed back unchanged from
  // the written form; returns the first that would not.
  Error CheckWritable() const;
  // The written text form.
  std::string Serialize() const;

 private:
  struct Option {
    std::string value;
    uint64_t position = 0;
  };
  struct Section {
    std::string name;
    std::map<std::string, Option> options;
    uint64_t next_position = 0;
  };

  Section* FindSection(const std::string& name);
  const Section* FindSection(const std::string& name) const;
  const Option* FindOption(const std::string& section, const std::string& option) const;

  std::vector<Section> sections_;  // creation order; sections_[0] is "DEFAULT"
};

}  // namespace platform::ini
