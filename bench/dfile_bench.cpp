// Times the calls that fill the duplicate-file report of an import meeting
// 5,000, 10,000, 20,000 and 40,000 duplicated contents, and prints the cost
// per group and how it grows with the number of groups (target: flat, at
// most 1.5 times the cost at 5,000), with the size and a hash of the report's
// text, which tell whether two builds write the same report.
//
//   dfile_bench
//
// Each content is met the way the import walk reports it: UpdateFileItem for
// the catalogued copy ("ok"), then for the copy at hand ("no"), digests in no
// order; every third copy at hand carries its digest in lower case, so the
// groups are found ignoring case. Then each catalogued copy is met once more,
// which finds its group and its item. It writes no files.
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "localfile/dfile.h"
#include "support/BenchUtil.h"

namespace {

const int kRepeats = 15;
const int kSizes[] = {5000, 10000, 20000, 40000};

struct Content {
  std::string md5;
  std::string name;
};

// `groups` distinct digests in a shuffled order, as the walk meets them.
std::vector<Content> Contents(int groups) {
  std::mt19937_64 rng(29);
  std::vector<Content> out;
  out.reserve(static_cast<size_t>(groups));
  for (int i = 0; i < groups; ++i) {
    char md5[40];
    std::snprintf(md5, sizeof md5, "%016" PRIX64 "%08X%08X", rng(), static_cast<unsigned>(i),
                  static_cast<unsigned>(rng()));
    out.push_back({md5, "IMG_" + std::to_string(i) + ".jpg"});
  }
  return out;
}

std::string Lower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

// The calls of a walk that meets every content twice, then the catalogued
// copy of each once more. The items are made beforehand, as the walk has them.
struct Call {
  std::string md5;
  localfile::fileItem item;
};

std::vector<Call> Calls(const std::vector<Content>& contents) {
  std::vector<Call> calls;
  for (size_t i = 0; i < contents.size(); ++i) {
    const Content& c = contents[i];
    calls.push_back({c.md5, {c.name, datalayer::FileAttr::kImage, "/srv/photos/2017/" + c.name, "ok"}});
    calls.push_back({i % 3 == 0 ? Lower(c.md5) : c.md5, {c.name, datalayer::FileAttr::kImage, "/srv/photos/copy/" + c.name, "no"}});
  }
  for (const Content& c : contents) calls.push_back({c.md5, {c.name, datalayer::FileAttr::kImage, "/srv/photos/2017/" + c.name, "ok"}});
  return calls;
}

void Fill(const std::vector<Call>& calls, localfile::duplicateFile* d) {
  d->Name = "duplicateFile";
  d->Ver = "1.0";
  d->SrcRootPath = "/srv/photos";
  for (const Call& c : calls) d->UpdateFileItem(c.md5, c.item);
}

uint64_t Fnv1a(const std::string& s) {
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
  return h;
}

}  // namespace

int main() {
  // The sizes take turns, so that a busy moment of the machine falls on all
  // of them alike; each keeps its best time.
  std::vector<std::vector<Call>> calls;
  for (int groups : kSizes) calls.push_back(Calls(Contents(groups)));
  std::vector<double> best(calls.size(), 1e30);
  std::vector<std::string> json(calls.size());
  for (int r = 0; r < kRepeats; ++r) {
    for (size_t k = 0; k < calls.size(); ++k) {
      localfile::duplicateFile d;  // made and dropped outside the time
      double start = benchutil::Now();
      Fill(calls[k], &d);
      best[k] = std::min(best[k], benchutil::Now() - start);
      if (d.Length() != kSizes[k]) {
        std::fprintf(stderr, "report has %lld groups, expected %d\n", static_cast<long long>(d.Length()),
                     kSizes[k]);
        return 1;
      }
      if (r == 0) json[k] = d.EncodeJSON();
    }
  }
  std::printf("%-8s %8s %12s %14s %8s %12s %18s\n", "groups", "calls", "ms", "us per group", "growth",
              "report bytes", "report hash");
  const double base = best[0] / kSizes[0];
  for (size_t k = 0; k < calls.size(); ++k) {
    const double perGroup = best[k] / kSizes[k];
    const double growth = perGroup / base;
    std::printf("%-8d %8zu %12.1f %14.2f %8.2f %12zu %18" PRIx64 "%s\n", kSizes[k], calls[k].size(), best[k] * 1e3,
                perGroup * 1e6, growth, json[k].size(), Fnv1a(json[k]), growth <= 1.5 ? "" : "  (above 1.5)");
  }
  std::printf("(the calls for every group, best of %d; the hash is of the report's text)\n", kRepeats);
  return 0;
}
