// What several commands look up in the catalogue through the service: files
// by id and labels by the shared rules (util/labelrules.h), through this
// system's own methods. The pure parts (KindName, TermOf) are tested as
// tables.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Outcome.h"
#include "Service.h"
#include "util/labelrules.h"

namespace vlctl {

// "photo", "video", "audio" or "unknown" for a file type's FileAttr.
const char* KindName(int32_t fileAttr);

// A file's thumbnail as `show` writes it. An audio file has none: its row
// names the thumbnail folder itself. Otherwise the path, with " (not made)"
// when nothing lies there; "none" when the row names none or a folder.
std::string ThumbnailShown(const RPCService::FileInfo& f);

// Ids 1 to 99,999,999 are the labels people make.
inline bool IsUserLabel(int32_t id) { return util::IsUserLabel(id); }

// The English name shown beside a system label's stored name; empty for a
// label a person made.
std::string EnglishName(const RPCService::FileLabel& l);

// The stored labels with their counts and the months with files, as the
// lookup rules take them.
struct LabelBook {
  std::vector<RPCService::FileLabel> labels;
  std::vector<RPCService::MonthCount> months;
  std::vector<util::LabelEntry> entries;
  std::vector<std::string> monthNames;
  // The label or month `text` names; refused by the rules' words.
  Outcome Find(const std::string& text, util::LabelKey* out) const;
};
Outcome LoadLabels(Service& s, LabelBook* out);

// A found label or month as a term of ListFiles: "5", "2022-07", "100000000/2022-07".
std::string TermOf(const util::LabelKey& k);

// Every label of the listing (GetFileLabels, with the generated month labels).
Outcome ListLabels(Service& s, std::map<int32_t, RPCService::FileLabel>* out);

// Parses the ids `ids` (text as typed): usage for an id that is not one.
Outcome ParseIds(const std::vector<std::string>& ids, std::vector<int32_t>* out);

// The records of the files with the ids `ids` (text as typed), in that order.
// Refused with "no file N" (every unknown id named) when the catalogue has no
// file under some id.
Outcome LookUpFiles(Service& s, const std::vector<std::string>& ids, std::vector<RPCService::FileInfo>* out);

}  // namespace vlctl
