// vlctl import: starts a run and follows it to its end.
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

#include "Commands.h"
#include "Inputs.h"
#include "Progress.h"
#include "Terminal.h"
#include "Text.h"
#include "ThumbnailNote.h"
#include "util/importroot.h"

namespace vlctl {

namespace {

constexpr auto kPoll = std::chrono::milliseconds(250);
constexpr double kPlainEvery = 5.0;  // seconds between progress records on a pipe

volatile sig_atomic_t gInterrupted = 0;

void OnInterrupt(int) { gInterrupted = 1; }

// Ctrl-C while following asks the service to stop the run; a second one
// ends vlctl at once (the run still stops).
class InterruptGuard {
 public:
  InterruptGuard() {
    struct sigaction sa {};
    sa.sa_handler = OnInterrupt;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESETHAND;  // no SA_RESTART: the pause between polls ends at once
    ::sigaction(SIGINT, &sa, &old_);
  }
  ~InterruptGuard() { ::sigaction(SIGINT, &old_, nullptr); }

 private:
  struct sigaction old_ {};
};

void Pause() {
  timespec ts{0, std::chrono::duration_cast<std::chrono::nanoseconds>(kPoll).count()};
  ::nanosleep(&ts, nullptr);  // a signal ends it early
}

// Follows the running import to its end, with progress on standard error
// (a line redrawn on a terminal, a record every few seconds otherwise), then
// prints the summary (or with --json the run's progress and outcome) and
// answers the exit code the outcome calls for.
Outcome Follow(const Context& c, Service& s, double timeout, const std::string& note = "") {
  const auto started = std::chrono::steady_clock::now();
  auto elapsed = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(); };
  const bool errTerminal = IsTerminal(STDERR_FILENO);
  RPCService::FileLoadPrcInfo last;
  bool interrupted = false;
  double lastRecord = 0;
  {
    InterruptGuard guard;
    for (;;) {
      std::optional<RPCService::FileLoadPrcInfo> p;
      if (auto e = s.rpc().GetBatchFileLoadState(&p)) return s.Failed("GetBatchFileLoadState", e);
      if (p) last = *p;
      if (!p || p->State == 0) break;
      if (gInterrupted) {
        if (errTerminal) std::fputs("\r\x1b[K", stderr);
        std::fprintf(stderr, "stopping the import (Ctrl-C again leaves it to stop)\n");
        std::optional<RPCService::Result_> r;
        if (auto e = s.rpc().StopBatchFileLoad(&r)) return s.Failed("StopBatchFileLoad", e);
        interrupted = true;
        break;
      }
      if (timeout > 0 && elapsed() > timeout) {
        return Refused("the import is still running after " + Clock(timeout) + "; vlctl wait follows it again");
      }
      const double now = elapsed();
      if (errTerminal) {
        const size_t width = TerminalColumns() > 0 ? TerminalColumns() : 80;
        std::fputs(("\r" + ProgressLine(*p, now, width > 1 ? width - 1 : 79) + "\x1b[K").c_str(), stderr);
      } else if (now - lastRecord >= kPlainEvery) {
        lastRecord = now;
        std::fputs((ProgressRecord(*p, now) + "\n").c_str(), stderr);
      }
      std::fflush(stderr);
      Pause();
    }
  }
  if (errTerminal) std::fputs("\r\x1b[K", stderr);
  std::optional<RPCService::ImportOutcome> got;
  if (auto e = s.rpc().GetImportOutcome(&got)) return s.Failed("GetImportOutcome", e);
  const RPCService::ImportOutcome o = got.value_or(RPCService::ImportOutcome{});
  if (c.json) {
    std::string out = "{\"FileLoadPrcInfo\":";
    AppendJson(&out, last);
    out += ",\"ImportOutcome\":";
    AppendJson(&out, o);
    out += ",\"Interrupted\":" + std::string(interrupted ? "true" : "false") + "}\n";
    c.Print(out);
  } else {
    c.Print(Summary(last, o, elapsed(), interrupted) + note);
  }
  const int code = ImportExitCode(o, interrupted);
  if (code == 130) return Outcome{kInterrupted, "stopped by Ctrl-C"};
  if (code != 0) {
    std::string why = "the import ";
    if (o.Stopped != 0) {
      why += "was stopped before its end";
    } else if (!o.EndError.empty()) {
      why += "ended early: " + Printable(o.EndError);
    } else if (o.SkippedEntries > 0) {
      why += "skipped " + std::to_string(o.SkippedEntries) + " it could not read (listed above)";
    } else {
      why += "could not catalogue " + std::to_string(o.FailedFiles) + " files (see the service's log)";
    }
    return Refused(why);
  }
  return Done();
}

}  // namespace

Outcome Import(const Context& c, const ImportArgs& a) {
  std::string root, sub;
  if (Outcome o = ResolveImportFolder(a.dir, a.sub, c.cwd, &root, &sub)) return o;
  std::unique_ptr<Service> s;
  if (Outcome o = c.Connect(&s)) return o;
  if (Outcome o = s->NotImporting()) return o;
  // No root inside another: a folder inside a catalogued root is imported as
  // that root with the folder as its sub-folder.
  std::vector<RPCService::RootPath> roots;
  if (auto e = s->rpc().GetFileRootPaths(&roots)) return s->Failed("GetFileRootPaths", e);
  std::vector<std::string> rootPaths;
  for (const auto& r : roots) rootPaths.push_back(r.RFilePath);
  const util::ImportPlace place = util::FoldIntoRoots(rootPaths, root, sub);
  root = place.root;
  sub = place.sub;
  std::string note;
  for (const std::string& held : place.holds) {
    note += "  holds the catalogued folder " + Printable(held) + " (imported with it)\n";
  }

  std::optional<RPCService::Result_> got;
  RPCService::ImportOptions options;
  options.Reread = a.reread ? 1 : 0;
  options.Verify = a.verify ? 1 : 0;
  if (auto e = s->rpc().StartImport(root, sub, options, &got)) return s->Failed("StartImport", e);
  const int32_t code = got ? got->Result_ : 0;
  if (code == 1) return Refused("StartImport: another import is running; vlctl status shows it");
  if (code != 0) return s->Refusal("StartImport", code);
  const std::string what = Printable(root + sub);
  if (a.detach) {
    if (c.json) {
      std::string out;
      AppendJson(&out, *got);
      c.Print(out + "\n");
    } else {
      c.Print("started the import of " + what + "; vlctl status shows its progress\n");
    }
    return Done();
  }

  if (!c.json && !place.foldedFrom.empty()) {
    std::fprintf(stderr, "%s lies in the catalogued folder %s: importing %s with --sub %s\n",
                 Printable(place.foldedFrom).c_str(), Printable(root).c_str(), Printable(root).c_str(),
                 Printable(sub).c_str());
  }
  if (!c.json) std::fprintf(stderr, "importing %s (Ctrl-C stops it)\n", what.c_str());
  return Follow(c, *s, 0, note);
}

Outcome Wait(const Context& c, double timeout) {
  std::unique_ptr<Service> s;
  if (Outcome o = c.Connect(&s)) return o;
  return Follow(c, *s, timeout);
}

}  // namespace vlctl
