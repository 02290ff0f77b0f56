// vlctl trash, restore and delete.
#include <unistd.h>

#include <cstdio>
#include <iostream>

#include "Catalogue.h"
#include "Commands.h"
#include "Text.h"

namespace vlctl {

namespace {

// Asks on the terminal; true only for an answer starting with y or Y.
bool Confirm(const std::string& question) {
  // The question goes to standard error, so standard output carries nothing but the command's own
  // result, even when it is redirected.
  std::fprintf(stderr, "%s [y/N] ", question.c_str());
  std::fflush(stderr);
  std::string answer;
  // End of input counts as a no, as does an empty line, so deleting needs a typed answer.
  if (!std::getline(std::cin, answer)) return false;
  return !answer.empty() && (answer[0] == 'y' || answer[0] == 'Y');
}

}  // namespace

// Trashing and restoring send the parsed ids straight to the service; deleting first looks up the
// records, asks unless `yes` is set, and then sends the ids of the records found. The two argument
// checks come before the connection, so wrong usage is reported even when no service answers.
Outcome Bin(const Context& c, BinAction action, const std::vector<std::string>& ids, bool yes) {
  if (ids.empty()) return Usage("name at least one file id");
  if (action == BinAction::kDelete && !yes && !c.inTerminal) {
    return Usage("delete removes files from the disk: without a terminal to ask on, it needs --yes");
  }
  std::unique_ptr<Service> s;
  if (Outcome o = c.Connect(&s)) return o;
  if (action != BinAction::kDelete) {
    // One call for every file, counting a file already where it is asked to go as unchanged.
    std::vector<int32_t> parsed;
    if (Outcome o = ParseIds(ids, &parsed)) return o;
    const bool trash = action == BinAction::kTrash;
    const char* method = trash ? "TrashFiles" : "RestoreFiles";
    std::optional<RPCService::FilesChanged> got;
    auto e = trash ? s->rpc().TrashFiles(parsed, &got) : s->rpc().RestoreFiles(parsed, &got);
    if (e) return s->Failed(method, e);
    const RPCService::FilesChanged r = got.value_or(RPCService::FilesChanged{});
    // Result 1 comes with the service's own words in Error, which are shown as they stand; another
    // code other than 0 is worded by Refusal from the method's name and the number.
    if (r.Result == 1) return Refused(r.Error);
    if (r.Result != 0) return s->Refusal(method, r.Result);
    if (c.json) {
      std::string out;
      AppendJson(&out, r);
      c.Print(out + "\n");
      return Done();
    }
    // The text ends in a space because words follow it: with Changed 2 and Unchanged 1 a trash
    // prints "2 files moved to the recycle bin; 1 file already there".
    auto files = [](int32_t n) { return std::to_string(n) + (n == 1 ? " file " : " files "); };
    std::string line = files(r.Changed) + (trash ? "moved to the recycle bin" : "restored");
    if (r.Unchanged > 0) line += "; " + files(r.Unchanged) + (trash ? "already there" : "not in it");
    c.Print(line + "\n");
    return Done();
  }
  std::vector<RPCService::FileInfo> files;
  // An unknown id ends the command here, before the question and before DeleteFiles, so one
  // mistyped id means that nothing is deleted.
  if (Outcome o = LookUpFiles(*s, ids, &files)) return o;
  if (action == BinAction::kDelete && !yes) {
    std::string names;
    // Three names at most keep the question short: five files read "5 files (a, b, c, ...)".
    for (size_t i = 0; i < files.size() && i < 3; ++i) names += (i ? ", " : "") + Printable(files[i].FileName);
    if (files.size() > 3) names += ", ...";
    const std::string what = files.size() == 1 ? "1 file" : std::to_string(files.size()) + " files";
    if (!Confirm("Delete " + what + " (" + names + ") from the catalogue and from the disk?")) {
      return Refused("nothing deleted");
    }
  }
  // One call deletes them all, each file's rows in one transaction.
  std::vector<int32_t> found;
  std::string json = "[";
  for (const RPCService::FileInfo& f : files) {
    found.push_back(f.FileId);
    // The opening bracket is already in the string, so a length above 1 means an id precedes this
    // one: ids 5 and 9 give "[5,9", and the bracket is closed when the answer is printed.
    if (json.size() > 1) json += ',';
    json += std::to_string(f.FileId);
  }
  std::optional<RPCService::FilesChanged> got;
  if (auto e = s->rpc().DeleteFiles(found, &got)) return s->Failed("DeleteFiles", e);
  const RPCService::FilesChanged r = got.value_or(RPCService::FilesChanged{});
  if (r.Result == 1) return Refused(r.Error);
  if (r.Result != 0) return s->Refusal("DeleteFiles", r.Result);
  if (c.json) {
    c.Print("{\"FileIds\":" + json + "]}\n");
    return Done();
  }
  const int32_t done = r.Changed;
  c.Print(std::to_string(done) + (done == 1 ? " file " : " files ") + "deleted from the catalogue and the disk\n");
  return Done();
}

}  // namespace vlctl
