// vlctl: the command-line client of the service, for people and for scripts.
//
// Parses the command line (CLI11), runs one command and exits with its
// outcome's code (Outcome.h). Errors are one line on standard error.
#include <unistd.h>

#include <CLI/CLI.hpp>

#include <climits>
#include <cstdio>
#include <string>

#include "Commands.h"
#include "Terminal.h"

namespace {

using namespace vlctl;

std::string CurrentFolder() {
  char buf[PATH_MAX];
  return ::getcwd(buf, sizeof buf) != nullptr ? std::string(buf) : std::string("/");
}

}  // namespace

int main(int argc, char** argv) {
  Context c;
  c.outTerminal = IsTerminal(STDOUT_FILENO);
  c.inTerminal = IsTerminal(STDIN_FILENO);
  c.width = TerminalColumns();
  c.cwd = CurrentFolder();
  if (!c.outTerminal) std::setvbuf(stdout, nullptr, _IOFBF, 1 << 16);

  CLI::App app{"vlctl: catalogue photos, videos and audio files with the service, label and search them, "
               "and pair phones.\nExit codes: 0 done, 1 refused or unknown id, 2 usage, 3 no service, "
               "4 the service closed the connection without an answer."};
  app.name("vlctl");
  app.require_subcommand(1);
  app.option_defaults()->always_capture_default();
  auto common = [&](CLI::App* sub) {
    sub->fallthrough();
    return sub;
  };
  app.add_option("--address", c.address, "the service's RPC address, HOST:PORT")->default_str(kDefaultAddress);
  app.add_flag("--json", c.json, "print one JSON document with the interface's names");
  app.add_option("--wait", c.waitSeconds, "wait up to this many seconds for the service to answer (a script that "
                                          "has just started it)")
      ->check(CLI::Range(0.0, 3600.0));

  Outcome outcome;
  auto run = [&](auto f) { return [&, f] { outcome = f(); }; };

  common(app.add_subcommand("status", "the service, the import, the catalogue's counts and its folders"))
      ->callback(run([&] { return Status(c); }));

  ImportArgs import;
  auto* imp = common(app.add_subcommand("import", "catalogue the media files of a folder, following the run"));
  imp->add_option("DIR", import.dir, "the folder")->required();
  imp->add_option("--sub", import.sub, "import only this folder below DIR");
  imp->add_flag("--detach", import.detach, "return once the import has started");
  imp->callback(run([&] { return Import(c, import); }));

  FilesArgs files;
  auto* fl = common(app.add_subcommand("files", "list the catalogued files: id, date, kind, size, name, path"));
  fl->add_option("--month", files.month, "only files of this month, YYYY-MM");
  fl->add_option("--label", files.label, "only files with this label, by name or id");
  fl->add_option("--from", files.from, "only files from this day on, YYYY-MM-DD");
  fl->add_option("--to", files.to, "only files up to this day, YYYY-MM-DD");
  fl->add_flag("--trash", files.trash, "the files in the recycle bin instead");
  fl->callback(run([&] { return Files(c, files); }));

  std::string showId;
  auto* sh = common(app.add_subcommand("show", "one file: its record, title and note, labels and thumbnail"));
  sh->add_option("ID", showId, "the file's id")->required();
  sh->callback(run([&] { return Show(c, showId); }));

  common(app.add_subcommand("labels", "the label tree with file counts: months, devices and your labels"))
      ->callback(run([&] { return Labels(c); }));

  auto* label = common(app.add_subcommand("label", "add, rename or delete a label of your own"));
  label->require_subcommand(1);
  LabelAddArgs add;
  auto* la = common(label->add_subcommand("add", "add a label"));
  la->add_option("NAME", add.name, "its name")->required();
  la->add_option("--parent", add.parent, "put it below this label of yours, by name or id");
  la->add_option("--detail", add.detail, "a description");
  la->callback(run([&] { return LabelAdd(c, add); }));
  std::string renameKey, renameTo;
  auto* lr = common(label->add_subcommand("rename", "rename a label"));
  lr->add_option("LABEL", renameKey, "the label, by name or id")->required();
  lr->add_option("NAME", renameTo, "its new name")->required();
  lr->callback(run([&] { return LabelRename(c, renameKey, renameTo); }));
  std::string deleteKey;
  auto* ld = common(label->add_subcommand("delete", "delete a label; its files stay"));
  ld->add_option("LABEL", deleteKey, "the label, by name or id")->required();
  ld->callback(run([&] { return LabelDelete(c, deleteKey); }));

  std::vector<std::string> tagIds, untagIds;
  std::string tagLabel, untagLabel;
  auto* tg = common(app.add_subcommand("tag", "give files a label of yours"));
  tg->add_option("ID", tagIds, "file ids")->required();
  tg->add_option("--label", tagLabel, "the label, by name or id")->required();
  tg->callback(run([&] { return Tag(c, tagIds, tagLabel, true); }));
  auto* ut = common(app.add_subcommand("untag", "take a label off files"));
  ut->add_option("ID", untagIds, "file ids")->required();
  ut->add_option("--label", untagLabel, "the label, by name or id")->required();
  ut->callback(run([&] { return Tag(c, untagIds, untagLabel, false); }));

  NoteArgs note;
  auto* nt = common(app.add_subcommand("note", "show or change a file's title and note"));
  nt->add_option("ID", note.id, "the file's id")->required();
  auto* title = nt->add_option("--title", note.title, "the new title");
  auto* text = nt->add_option("--text", note.text, "the new note");
  nt->callback(run([&] {
    note.setTitle = title->count() > 0;
    note.setText = text->count() > 0;
    return Note(c, note);
  }));

  std::vector<std::string> trashIds, restoreIds, deleteIds;
  bool yes = false;
  auto* tr = common(app.add_subcommand("trash", "move files to the recycle bin"));
  tr->add_option("ID", trashIds, "file ids")->required();
  tr->callback(run([&] { return Bin(c, BinAction::kTrash, trashIds, false); }));
  auto* rs = common(app.add_subcommand("restore", "take files out of the recycle bin"));
  rs->add_option("ID", restoreIds, "file ids")->required();
  rs->callback(run([&] { return Bin(c, BinAction::kRestore, restoreIds, false); }));
  auto* del = common(app.add_subcommand("delete", "remove files from the catalogue and from the disk"));
  del->add_option("ID", deleteIds, "file ids")->required();
  del->add_flag("--yes", yes, "do not ask (needed without a terminal)");
  del->callback(run([&] { return Bin(c, BinAction::kDelete, deleteIds, yes); }));

  SearchArgs search;
  auto* se = common(app.add_subcommand("search", "files created between two days, both included"));
  se->add_option("--from", search.from, "the first day, YYYY-MM-DD")->required();
  se->add_option("--to", search.to, "the last day, YYYY-MM-DD")->required();
  se->add_option("--label", search.labels, "only files with one of these labels (repeat it)");
  se->callback(run([&] { return Search(c, search); }));

  PairArgs pair;
  auto* pa = common(app.add_subcommand("pair", "show a QR code that pairs a phone"));
  pa->add_flag("--text", pair.text, "also print the pairing text");
  pa->add_option("--svg", pair.svg, "also write the code as an SVG picture to this file");
  pa->add_flag("--browser", pair.browser,
               "draw the link that opens the pairing page in a phone's browser (one per address, no app needed)");
  pa->callback(run([&] { return Pair(c, pair); }));

  SettingsArgs settings;
  auto* st = common(app.add_subcommand("settings", "show or change the thumbnail and upload folders"));
  st->add_option("--thumbs", settings.thumbs, "the new thumbnail folder");
  st->add_option("--uploads", settings.uploads, "the new folder for phone uploads");
  st->callback(run([&] { return Settings(c, settings); }));

  RootsArgs roots;
  auto* ro = common(app.add_subcommand("roots", "list the root folders, or point one at a new place"));
  auto* rset = common(ro->add_subcommand("set", "point a root folder at a new place"));
  rset->add_option("ID", roots.id, "the root's id")->required();
  rset->add_option("--path", roots.path, "its new folder")->required();
  rset->add_option("--thumbs", roots.thumbs, "its new thumbnail folder (unchanged when left out)");
  rset->callback(run([&] {
    roots.set = true;
    return Roots(c, roots);
  }));
  ro->callback(run([&] { return ro->get_subcommands().empty() ? Roots(c, roots) : outcome; }));

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    (void)app.exit(e);
    return kUsage;
  }
  std::fflush(stdout);
  if (outcome) std::fprintf(stderr, "vlctl: %s\n", outcome.text.c_str());
  return outcome.code;
}
