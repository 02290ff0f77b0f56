// vlctl import: starts a run and follows it to its end.
#include <signal.h>
#include <sys/stat.h>
#include <time.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "Commands.h"
#include "Inputs.h"
#include "Progress.h"
#include "Terminal.h"
#include "Text.h"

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

// The duplicate-file report, when it is this run's: written at or after the
// run's start and naming the run's folder.
ReportCounts ReadReport(const std::string& path, const std::string& root, std::time_t started) {
  ReportCounts none;
  struct stat st;
  if (path.empty() || ::stat(path.c_str(), &st) != 0 || st.st_mtime + 1 < started) return none;
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  ReportCounts counts = CountReport(text.str());
  return counts.srcPath == root ? counts : none;
}

// What the run went past and why it ended early, as the service tells it;
// nothing when it skipped nothing (or cannot tell).
std::string SkippedSummary(const std::optional<RPCService::ImportOutcome>& o) {
  if (!o) return std::string();
  std::string out;
  if (!o->EndError.empty()) out += "  ended early: " + Printable(o->EndError) + "\n";
  if (o->SkippedEntries <= 0) return out;
  out += "  skipped (unreadable, or links, which are not followed): " + std::to_string(o->SkippedEntries) + "\n";
  std::istringstream lines(o->SkippedPaths);
  int32_t named = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.empty()) continue;
    out += "    " + Printable(line) + "\n";
    ++named;
  }
  if (o->SkippedEntries > named)
    out += "    ... and " + std::to_string(o->SkippedEntries - named) + " more (the service's log names them)\n";
  return out;
}

}  // namespace

Outcome Import(const Context& c, const ImportArgs& a) {
  std::string root, sub;
  if (Outcome o = ResolveImportFolder(a.dir, a.sub, c.cwd, &root, &sub)) return o;
  std::unique_ptr<Service> s;
  if (Outcome o = c.Connect(&s)) return o;
  if (Outcome o = s->NotImporting()) return o;

  const std::time_t startedWall = std::time(nullptr);
  const auto started = std::chrono::steady_clock::now();
  auto elapsed = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(); };
  std::optional<RPCService::Result_> got;
  if (auto e = s->rpc().StartBatchFileLoad(root, sub, &got)) return s->Failed("StartBatchFileLoad", e);
  const int32_t code = got ? got->Result_ : 0;
  if (code == 1) return Refused("StartBatchFileLoad: another import is running; vlctl status shows it");
  if (code != 0) return s->Refusal("StartBatchFileLoad", code);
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

  if (!c.json) {
    c.Print("importing " + what + " (Ctrl-C stops it)\n");
    std::fflush(stdout);
  }
  RPCService::FileLoadPrcInfo last;
  bool stopped = false;
  double lastRecord = 0;
  {
    InterruptGuard guard;
    for (;;) {
      std::optional<RPCService::FileLoadPrcInfo> p;
      if (auto e = s->rpc().GetBatchFileLoadState(&p)) return s->Failed("GetBatchFileLoadState", e);
      if (p) last = *p;
      if (!p || p->State == 0) break;
      if (gInterrupted) {
        if (c.outTerminal && !c.json) c.Print("\r\x1b[K");
        std::fflush(stdout);
        std::fprintf(stderr, "stopping the import after the current file (Ctrl-C again leaves it to stop)\n");
        std::optional<RPCService::Result_> r;
        if (auto e = s->rpc().StopBatchFileLoad(&r)) return s->Failed("StopBatchFileLoad", e);
        stopped = true;
        std::optional<RPCService::FileLoadPrcInfo> end;
        if (auto e = s->rpc().GetBatchFileLoadState(&end)) return s->Failed("GetBatchFileLoadState", e);
        if (end) last = *end;
        break;
      }
      if (!c.json) {
        const double now = elapsed();
        if (c.outTerminal) {
          const size_t width = TerminalColumns();
          c.Print("\r" + ProgressLine(*p, now, width > 1 ? width - 1 : 79) + "\x1b[K");
          std::fflush(stdout);
        } else if (now - lastRecord >= kPlainEvery) {
          lastRecord = now;
          c.Print(ProgressRecord(*p, now) + "\n");
          std::fflush(stdout);
        }
      }
      Pause();
    }
  }
  if (c.outTerminal && !c.json) c.Print("\r\x1b[K");
  const ReportCounts report = ReadReport(last.TaskResultFile, root, startedWall);
  std::optional<RPCService::ImportOutcome> outcome;
  if (s->rpc().GetImportOutcome(&outcome)) outcome.reset();  // an older service: nothing more to tell
  if (c.json) {
    std::string out = "{\"FileLoadPrcInfo\":";
    AppendJson(&out, last);
    out += ",\"Stopped\":" + std::string(stopped ? "true" : "false");
    out += ",\"Duplicates\":" + std::to_string(report.duplicates) + ",\"Moved\":" + std::to_string(report.moved);
    if (outcome) {
      out += ",\"ImportOutcome\":";
      AppendJson(&out, *outcome);
    }
    out += "}\n";
    c.Print(out);
  } else {
    c.Print(Summary(last, report, last.TaskResultFile, elapsed(), stopped) + SkippedSummary(outcome));
  }
  return Done();
}

}  // namespace vlctl
