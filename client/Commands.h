// The commands of vlctl, each a function from its parsed arguments to an
// outcome. The catalogue's commands work while an import runs (through the
// service's own methods, which answer what is catalogued so far); only a new
// import and the settings and root paths, which go through the 33 methods'
// busy rule, wait for it (Service::NotImporting). Output goes to standard output
// through the context: tables and lines for people, or with --json one JSON
// document whose names are the interface's.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Outcome.h"
#include "Service.h"

namespace vlctl {

// What every command shares: the options common to all and the terminal.
struct Context {
  std::string address = kDefaultAddress;
  double waitSeconds = 0;  // how long to wait for the service to answer
  bool json = false;
  bool outTerminal = false;  // standard output is a terminal
  bool inTerminal = false;   // standard input is a terminal
  bool colour = false;       // colour may be written: a terminal, and NO_COLOR unset or empty
  size_t width = 0;          // the terminal's columns; 0 when output is not a terminal
  std::string cwd;

  Outcome Connect(std::unique_ptr<Service>* out) const { return Service::Connect(address, waitSeconds, out); }
  // Writes to standard output.
  void Print(const std::string& text) const { std::fwrite(text.data(), 1, text.size(), stdout); }
  // Writes a long text: through $PAGER (default "less -FRX") when standard
  // output is a terminal and the text is longer than it, else as Print does.
  void Page(const std::string& text) const;
};

Outcome Status(const Context& c);

struct ImportArgs {
  std::string dir, sub;
  bool detach = false;
  bool reread = false;  // mend the dates and places of files dated by their copy
  bool verify = false;  // read every file, also those a look shows unchanged
};
Outcome Import(const Context& c, const ImportArgs& a);
// Follows the running import to its end (at most `timeout` seconds, 0 for
// no bound) and prints its summary, as import does.
Outcome Wait(const Context& c, double timeout);

// What `files` and `search` list: files meeting every label (at least one
// with `any`), of the month, within the days, the recycle bin's instead
// with `trash`; in `sort` order, at most `limit` (0: all).
struct ListArgs {
  std::string month, from, to;
  std::string text;  // words the files' names, titles or notes hold (search)
  std::vector<std::string> labels;
  bool any = false, trash = false;
  // files: the catalogued files a look by the service no longer finds, and
  // with `stale` those whose path holds other content now.
  bool missing = false, stale = false;
  std::string sort = "date";
  int64_t limit = 0;
};
Outcome Files(const Context& c, const ListArgs& a);
Outcome Show(const Context& c, const std::string& id);
Outcome Search(const Context& c, const ListArgs& a);

// The label tree; with `months` also the generated month labels and the
// months of every file. --json answers all of them either way.
Outcome Labels(const Context& c, bool months);
struct LabelAddArgs {
  std::string name, parent, detail;
};
Outcome LabelAdd(const Context& c, const LabelAddArgs& a);
Outcome LabelRename(const Context& c, const std::string& label, const std::string& name);
// Refused while the label has labels under it, unless `withChildren`.
Outcome LabelDelete(const Context& c, const std::string& label, bool withChildren);
// Links (tag) or unlinks the files to or from one user label.
Outcome Tag(const Context& c, const std::vector<std::string>& ids, const std::string& label, bool link);

struct NoteArgs {
  std::string id;
  bool setTitle = false, setText = false;
  std::string title, text;
};
Outcome Note(const Context& c, const NoteArgs& a);

enum class BinAction { kTrash, kRestore, kDelete };
Outcome Bin(const Context& c, BinAction action, const std::vector<std::string>& ids, bool yes);

struct PairArgs {
  bool text = false;
  bool browser = false;  // draw the links that open the phone's page instead of the app's code
  std::string svg;
};
Outcome Pair(const Context& c, const PairArgs& a);

struct SettingsArgs {
  std::string thumbs, uploads;
};
Outcome Settings(const Context& c, const SettingsArgs& a);

struct RootsArgs {
  bool set = false;
  std::string id, path, thumbs;
};
Outcome Roots(const Context& c, const RootsArgs& a);

}  // namespace vlctl
