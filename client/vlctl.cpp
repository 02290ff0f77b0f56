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
#include "Text.h"
#include "vlsversion/version.h"

namespace {

using namespace vlctl;

// The error as people and scripts read it: one line on standard error, and
// with --json also one JSON object on standard output.
int Fail(bool json, int code, const std::string& text) {
  // Standard output may be fully buffered, so what a command has already printed is flushed first;
  // otherwise it could appear after the error line when both streams go to the same place.
  std::fflush(stdout);
  std::fprintf(stderr, "vlctl: %s\n", text.c_str());
  if (json) {
    std::string out = "{\"error\":";
    // The text is escaped here, so quotes or newlines in it cannot break the object. Fail(true, 2,
    // "x") prints {"error":"x","exit":2}, and the same 2 is returned for the caller to exit with.
    AppendJsonString(&out, text);
    out += ",\"exit\":" + std::to_string(code) + "}\n";
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
  }
  return code;
}

// getcwd fails when the folder has been removed or its path does not fit the buffer; "/" then
// stands in, so the caller always gets an absolute path.
std::string CurrentFolder() {
  char buf[PATH_MAX];
  return ::getcwd(buf, sizeof buf) != nullptr ? std::string(buf) : std::string("/");
}

}  // namespace

// Declares each command with its options bound to locals of this function, then parses. The parser
// fills those locals and runs the chosen command's callback inside app.parse, so the command's
// work is already done when parse returns; what follows only reports it. Bound variables must
// therefore be declared in this scope, not in an inner block that ends before the parse.
int main(int argc, char** argv) {
  Context c;
  c.outTerminal = IsTerminal(STDOUT_FILENO);
  c.inTerminal = IsTerminal(STDIN_FILENO);
  c.colour = ColourOnStdout();
  c.width = TerminalColumns();
  c.cwd = CurrentFolder();
  // A pipe or file gets blocks of 64 KiB (1 << 16) instead of small writes. setvbuf must precede
  // the first output on the stream, so it stays ahead of the parse, which can already print.
  if (!c.outTerminal) std::setvbuf(stdout, nullptr, _IOFBF, 1 << 16);

  // The exit codes are spelled out by hand in this text, so a change to a code has to be made here
  // as well.
  CLI::App app{"vlctl: catalogue photos, videos and audio files with the service, label and search them, "
               "and pair phones.\nExit codes: 0 done, 1 refused, an unknown id, or an import that ended early or "
               "skipped what it could not read, 2 usage, 3 no service, 4 the service closed the connection "
               "without an answer, 130 stopped by Ctrl-C."};
  app.name("vlctl");
  app.set_version_flag("--version", std::string("vlctl ") + vlsversion::version);
  // The options every command takes, shown in each command's --help.
  auto addCommon = [&](CLI::App* a) {
    // The program and its commands bind the same fields of c, so "vlctl --json status" and "vlctl
    // status --json" set one flag.
    a->add_option("--address", c.address, "the service's RPC address, HOST:PORT (default " +
                                              std::string(kDefaultAddress) + ")");
    a->add_flag("--json", c.json, "print one JSON document with the interface's names (errors too)");
    a->add_option("--wait", c.waitSeconds,
                  "wait up to this many seconds for the service to answer (a script that has just started it)")
        ->check(CLI::Range(0.0, 3600.0));
  };
  addCommon(&app);
  // With fallthrough, an option the command does not know is offered to its parent, so "vlctl
  // files --version" still reaches the option declared on the program.
  auto common = [&](CLI::App* sub) {
    sub->fallthrough();
    addCommon(sub);
    return sub;
  };

  // A command that takes no words still owns what follows its "--": without
  // this, CLI11 hands those words back to vlctl itself, which would read a
  // "--json" there as the option.
  std::vector<std::string> strayWords;
  // Adds a catch-all positional whose check returns a non-empty text for whatever word it gets,
  // which CLI11 treats as a failed check. "vlctl status -- --json" thus ends as a usage error. The
  // empty group keeps WORDS out of the help. Not for commands with positionals of their own.
  auto noWords = [&](CLI::App* sub) {
    sub->add_option("WORDS", strayWords)
        ->group("")
        ->check([](const std::string& w) { return "The following argument was not expected: " + w; });
    return sub;
  };

  // Each callback made by run stores its command's result here, and the end of main reads it. The
  // callable f is copied into the callback because the parameter is gone once run returns, while
  // outcome is held by reference so that the result reaches this variable.
  Outcome outcome;
  auto run = [&](auto f) { return [&, f] { outcome = f(); }; };

  noWords(common(app.add_subcommand("status", "the service, the import, the catalogue's counts and its folders")))
      ->callback(run([&] { return Status(c); }));

  ImportArgs import;
  auto* imp = common(app.add_subcommand("import", "catalogue the media files of a folder, following the run"));
  // A required option that is missing makes the parse throw before the callback runs, so Import is
  // not called without a DIR.
  imp->add_option("DIR", import.dir, "the folder")->required();
  imp->add_option("--sub", import.sub, "import only this folder below DIR");
  imp->add_flag("--detach", import.detach, "return once the import has started");
  imp->add_flag("--reread", import.reread,
                "read the metadata of catalogued files dated by their file times again: mend their dates and "
                "add places they lack");
  imp->add_flag("--verify", import.verify,
                "read every file whole for its digest, also those a look shows unchanged since they were read");
  imp->callback(run([&] { return Import(c, import); }));

  ListArgs files;
  auto* fl = noWords(common(app.add_subcommand("files", "list the catalogued files, newest first: id, date, kind, size, name, path")));
  // Shared by files and search: each passes its own ListArgs, so the options read alike while
  // their values stay apart.
  auto listOptions = [](CLI::App* a, ListArgs* l) {
    a->add_option("--label", l->labels, "only files with this label or month, by name, or by id as #ID (repeat it: files with every one)");
    a->add_flag("--any", l->any, "with several --label: files with at least one of them");
    a->add_option("--sort", l->sort, "the order: date (newest first), oldest, id, name or size (largest first)");
    a->add_option("--limit", l->limit, "list at most this many files (0: all)");
  };
  // Dates and months are taken as plain text; the parser does not check their form, so a malformed
  // one reaches the command.
  fl->add_option("--month", files.month, "only files of this month, YYYY-MM");
  listOptions(fl, &files);
  fl->add_option("--from", files.from, "only files from this day on, YYYY-MM-DD");
  fl->add_option("--to", files.to, "only files up to this day, YYYY-MM-DD");
  fl->add_flag("--trash", files.trash, "the files in the recycle bin instead");
  fl->add_flag("--missing", files.missing,
               "the files no longer found at their paths (a root whose disk is not mounted is counted apart); "
               "nothing is deleted");
  fl->add_flag("--stale", files.stale, "with --missing: also the files whose path holds other content now");
  fl->callback(run([&] { return Files(c, files); }));

  // Ids are kept as text here, so "abc" passes the parser and is left for the command to judge.
  std::string showId;
  auto* sh = common(app.add_subcommand("show", "one file: its record, title and note, labels and thumbnail"));
  sh->add_option("ID", showId, "the file's id")->required();
  sh->callback(run([&] { return Show(c, showId); }));

  bool labelMonths = false;
  auto* lb = noWords(common(app.add_subcommand("labels", "the label tree with file counts: your labels, devices, the bin")));
  lb->add_flag("--months", labelMonths,
               "also the month groupings: unlabelled files by month, and every file by month");
  lb->callback(run([&] { return Labels(c, labelMonths); }));

  auto* label = common(app.add_subcommand("label", "add, rename or delete a label of your own"));
  // Exactly one of add, rename and delete must follow; "vlctl label" alone is a usage error. The
  // label command itself has no callback.
  label->require_subcommand(1);
  LabelAddArgs add;
  auto* la = common(label->add_subcommand("add", "add a label"));
  la->add_option("NAME", add.name, "its name")->required();
  la->add_option("--parent", add.parent, "put it below this label of yours, by name or id");
  la->add_option("--detail", add.detail, "a description");
  la->callback(run([&] { return LabelAdd(c, add); }));
  std::string renameKey, renameTo;
  auto* lr = common(label->add_subcommand("rename", "rename a label"));
  // Positionals are filled in the order they are declared: "label rename Trip Holiday" gives
  // renameKey "Trip" and renameTo "Holiday". Swapping these two lines would swap their meaning.
  lr->add_option("LABEL", renameKey, "the label, by name or id")->required();
  lr->add_option("NAME", renameTo, "its new name")->required();
  lr->callback(run([&] { return LabelRename(c, renameKey, renameTo); }));
  std::string deleteKey;
  bool withChildren = false;
  auto* ld = common(label->add_subcommand("delete", "delete a label; its files stay"));
  ld->add_option("LABEL", deleteKey, "the label, by name or id")->required();
  ld->add_flag("--with-children", withChildren, "also delete the labels under it");
  ld->callback(run([&] { return LabelDelete(c, deleteKey, withChildren); }));

  std::vector<std::string> tagIds, untagIds;
  std::string tagLabel, untagLabel;
  auto* tg = common(app.add_subcommand("tag", "give files a label of yours"));
  // The ids are a vector and take several words, while the label is a single string. Both tag and
  // untag end in Tag, whose last argument tells giving (true) from taking off (false).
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
  // Whether an option was given is asked of the parser, not read from the text, so that --title ""
  // counts as a new, empty title and differs from no --title. The counts are known only after
  // parsing, hence inside the callback. With neither option both flags are false.
  nt->callback(run([&] {
    note.setTitle = title->count() > 0;
    note.setText = text->count() > 0;
    return Note(c, note);
  }));

  std::vector<std::string> trashIds, restoreIds, deleteIds;
  // Bound to delete's --yes only; trash and restore pass a fixed false to Bin.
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

  ListArgs search;
  auto* se = noWords(common(app.add_subcommand(
      "search", "files whose name, title or note holds words, or created between two days, newest first")));
  se->add_option("--text", search.text,
                 "words each of which the file's name, title, sketch or note holds, anywhere, ignoring case and accents");
  // Here the parser does not enforce that both days are needed without --text; any combination is
  // handed to Search.
  se->add_option("--from", search.from, "the first day, YYYY-MM-DD (both needed without --text)");
  se->add_option("--to", search.to, "the last day, YYYY-MM-DD, included");
  listOptions(se, &search);
  se->add_flag("--trash", search.trash, "the files in the recycle bin instead");
  se->callback(run([&] { return Search(c, search); }));

  PairArgs pair;
  auto* pa = noWords(common(app.add_subcommand("pair", "show a QR code that pairs a phone")));
  // A plain flag in this command, whereas --text of note and search takes a value.
  pa->add_flag("--text", pair.text, "also print the pairing text");
  pa->add_option("--svg", pair.svg, "also write the code as an SVG picture to this file");
  pa->add_flag("--browser", pair.browser,
               "draw the link that opens the pairing page in a phone's browser (one per address, no app needed)");
  pa->callback(run([&] { return Pair(c, pair); }));

  SettingsArgs settings;
  auto* st = noWords(common(app.add_subcommand("settings", "show or change the thumbnail and upload folders")));
  st->add_option("--thumbs", settings.thumbs, "the new thumbnail folder");
  st->add_option("--uploads", settings.uploads, "the new folder for phone uploads");
  st->callback(run([&] { return Settings(c, settings); }));

  RootsArgs roots;
  auto* ro = common(app.add_subcommand("roots", "list the root folders, or point one at a new place"));
  // Unlike label, roots does not require its subcommand: without "set" its own callback lists the
  // folders.
  auto* rset = common(ro->add_subcommand("set", "point a root folder at a new place"));
  rset->add_option("ID", roots.id, "the root's id")->required();
  rset->add_option("--path", roots.path, "its new folder")->required();
  rset->add_option("--thumbs", roots.thumbs, "its new thumbnail folder (unchanged when left out)");
  rset->callback(run([&] {
    roots.set = true;
    return Roots(c, roots);
  }));
  // CLI11 runs a subcommand's callback before its parent's, so after "roots set" this one runs
  // too. It then hands back the outcome already stored; calling Roots again would repeat the
  // change, and returning a fresh outcome would lose its result.
  ro->callback(run([&] { return ro->get_subcommands().empty() ? Roots(c, roots) : outcome; }));

  // Limits how long the import is followed, separately from the common --wait, which covers the
  // service's first answer. The range check refuses negative values.
  double waitFor = 0;
  auto* wt = noWords(common(app.add_subcommand("wait", "follow a running import (one started with --detach) to its end")));
  wt->add_option("--timeout", waitFor, "give up after this many seconds (0: wait as long as it runs)")
      ->check(CLI::Range(0.0, 1e7));
  wt->callback(run([&] { return Wait(c, waitFor); }));

  // Has no callback and so sets no outcome; it is answered after the parse, once it is known which
  // command was asked about.
  auto* help = app.add_subcommand("help", "show the commands, or one command's options");
  std::string helpOn;
  help->add_option("COMMAND", helpOn, "the command");

  // --json is looked for before parsing, so that a usage error is JSON too.
  bool jsonAsked = false;
  // A parse that throws may not have stored c.json yet, so the error path relies on this scan. It
  // stops at "--", since a "--json" after that is a word and not the option.
  for (int i = 1; i < argc && std::string(argv[i]) != "--"; ++i) jsonAsked |= std::string(argv[i]) == "--json";
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    std::string text = e.what();
    // The hint is joined to the message, so a final newline is dropped to keep the error on one
    // line.
    if (!text.empty() && text.back() == '\n') text.pop_back();
    // CLI11 puts the option's name and ": " before a check's text. The hidden WORDS has an empty
    // name, leaving ": The following argument was not expected: x", whose first two characters are
    // removed.
    if (text.rfind(": ", 0) == 0) text.erase(0, 2);  // a check on an unnamed word
    std::string hint = "; vlctl --help lists the commands";
    Fail(jsonAsked, kUsage, text + hint);
    return kUsage;
  }
  if (help->parsed()) {
    // The command asked about: the word after help, which may have been taken as that command.
    CLI::App* on = nullptr;
    // The list holds the commands that were parsed, help among them, so help itself is skipped; if
    // several others were given, the last one wins.
    for (CLI::App* sub : app.get_subcommands()) {
      if (sub != help) on = sub;
    }
    // Reached when the word was not recognised as a command and stayed in helpOn. get_subcommand
    // throws for an unknown name, so "help nosuch" ends with the usage code.
    if (on == nullptr && !helpOn.empty()) {
      try {
        on = app.get_subcommand(helpOn);
      } catch (const CLI::OptionNotFound&) {
        return Fail(c.json, kUsage, "no command \"" + helpOn + "\"; vlctl --help lists the commands");
      }
    }
    // The formatter is called directly because app.help() passes on to a parsed subcommand and
    // would show the page of help itself instead of the list of commands.
    const std::string text = on != nullptr ? on->help("vlctl") : app.get_formatter()->make_help(&app, "", CLI::AppFormatMode::Normal);
    std::fputs(text.c_str(), stdout);
    return kDone;
  }
  // The program does not require a command, so a bare "vlctl" parses without error and has to be
  // handled here. Standard output stays empty for scripts.
  if (app.get_subcommands().empty()) {
    // No command: the commands, on standard error, and the usage code.
    std::fputs(app.help().c_str(), stderr);
    return kUsage;
  }
  std::fflush(stdout);
  // An outcome that tests true carries an error text to print; otherwise its code is returned
  // without a message.
  if (outcome) return Fail(c.json, outcome.code, outcome.text);
  return outcome.code;
}
