// What several commands look up in the catalogue through the service: files
// by id, the label listing and one label by name or id. The pure parts
// (FindLabel, KindName, IsUserLabel) are tested as tables.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Outcome.h"
#include "Service.h"

namespace vlctl {

// "photo", "video", "audio" or "unknown" for a file type's FileAttr.
const char* KindName(int32_t fileAttr);

// Ids 1 to 99,999,999 are the labels people make; the others are the
// system's (the fixed rows, the device labels and the generated months).
bool IsUserLabel(int32_t id);

// The English name shown beside a system label's stored name; empty for a
// label a person made.
std::string EnglishName(const RPCService::FileLabel& l);

// The label named by `key`: an id, or a stored or English name. Refused
// (naming the ids) when several labels have that name, or when none has.
Outcome FindLabel(const std::map<int32_t, RPCService::FileLabel>& labels, const std::string& key,
                  RPCService::FileLabel* out);

// Every label of the listing; refused while an import runs.
Outcome ListLabels(Service& s, std::map<int32_t, RPCService::FileLabel>* out);

// The records of the files with the ids `ids` (text as typed), in that order.
// Usage for an id that is not one; refused with "no file N" (every unknown id
// named) when the catalogue has no file under some id.
Outcome LookUpFiles(Service& s, const std::vector<std::string>& ids, std::vector<RPCService::FileInfo>* out);

// Sets FileAttr and FileType of records that the lookup by id answers
// without them, from the file-type table.
Outcome FillKinds(Service& s, std::vector<RPCService::FileInfo>* files);

}  // namespace vlctl
