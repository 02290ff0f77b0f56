/*
 * Turns what a user types into catalogue records and labels, and stored values into words to show.
 * Ids are parsed first and then fetched in one call, with unknown ones gathered into a single
 * refusal. Labels take two steps: LoadLabels fills a LabelBook from the service, then Find
 * resolves texts against that copy without another call, and TermOf writes the result as a query
 * term. Service failures, refusals and usage errors all travel back as an Outcome, which tests
 * true when the caller must stop.
 */
#include "Catalogue.h"

#include <sys/stat.h>

#include <cerrno>
#include <set>

#include "Inputs.h"
#include "util/labelnames.h"

namespace vlctl {

const char* KindName(int32_t fileAttr) {
  switch (fileAttr) {
    case 1: return "photo";
    case 2: return "video";
    case 4: return "audio";
    default: return "unknown";
  }
}

std::string ThumbnailShown(const RPCService::FileInfo& f) {
  if (f.FileAttr == 4) return "none (an audio file has no thumbnail)";
  if (f.ThumbnailPath.empty()) return "none";
  struct stat st {};
  if (::stat(f.ThumbnailPath.c_str(), &st) != 0) {
    // A folder this user may not read says nothing about the thumbnail.
    return errno == ENOENT ? f.ThumbnailPath + " (not made)" : f.ThumbnailPath;
  }
  return S_ISDIR(st.st_mode) ? "none" : f.ThumbnailPath;
}

std::string EnglishName(const RPCService::FileLabel& l) {
  return util::EnglishLabelName(l.FileLabelId, l.LabelName, l.LabelDetail);
}

Outcome LabelBook::Find(const std::string& text, util::LabelKey* out) const {
  // An empty answer from LookUpLabel means the label was found; otherwise the answer is the reason
  // to show.
  std::string why = util::LookUpLabel(entries, monthNames, text, out);
  return why.empty() ? Done() : Refused(why);
}

Outcome LoadLabels(Service& s, LabelBook* out) {
  if (auto e = s.rpc().GetLabelCounts(&out->labels)) return s.Failed("GetLabelCounts", e);
  if (auto e = s.rpc().GetMonthCounts(&out->months)) return s.Failed("GetMonthCounts", e);
  // Both loops append, so the book passed in should be a fresh one; a second load into it would
  // double its entries.
  for (const auto& l : out->labels) out->entries.push_back({l.FileLabelId, l.FFileLabel, l.LabelName, l.LabelDetail});
  for (const auto& m : out->months) out->monthNames.push_back(m.Month);
  return Done();
}

std::string TermOf(const util::LabelKey& k) {
  // A negative id marks a month without a label: id -1 with "2022-07" gives "2022-07", while id 5
  // with no month gives "5".
  if (k.labelId < 0) return k.month;
  return std::to_string(k.labelId) + (k.month.empty() ? "" : "/" + k.month);
}

Outcome ListLabels(Service& s, std::map<int32_t, RPCService::FileLabel>* out) {
  if (auto e = s.rpc().GetLabelListing(out)) return s.Failed("GetLabelListing", e);
  return Done();
}

// Order and repeated ids are kept. Parsing stops at the first bad id, with the ids before it
// already in `out`.
Outcome ParseIds(const std::vector<std::string>& ids, std::vector<int32_t>* out) {
  for (const std::string& t : ids) {
    int32_t id = 0;
    if (Outcome o = ParseId(t, &id)) return o;
    out->push_back(id);
  }
  return Done();
}

Outcome LookUpFiles(Service& s, const std::vector<std::string>& ids, std::vector<RPCService::FileInfo>* out) {
  std::vector<int32_t> parsed;
  if (Outcome o = ParseIds(ids, &parsed)) return o;
  if (auto e = s.rpc().GetFileRecords(parsed, out)) return s.Failed("GetFileRecords", e);
  std::set<int32_t> found;
  for (const auto& f : *out) found.insert(f.FileId);
  std::string missing;
  std::set<int32_t> named;
  for (int32_t id : parsed) {
    // An unknown id typed twice is named once: for 7 9 9 with just 7 in the catalogue, the refusal
    // reads "no file 9".
    if (found.count(id) || !named.insert(id).second) continue;
    missing += (missing.empty() ? "no file " : ", ") + std::to_string(id);
  }
  if (!missing.empty()) return Refused(missing);
  return Done();
}

}  // namespace vlctl
