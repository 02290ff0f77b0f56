// The rules both clients (vlctl and the web gallery) and the catalogue
// operations apply to labels, in one place:
//  - which label a text names (LookUpLabel): a name matches first, "#N" is
//    the id N, and an all-digit text is an id only when no name matches; a
//    text that names several labels, or a label and a month, is refused
//    naming each;
//  - which labels people may give to files and change (IsUserLabel);
//  - the names a new or renamed label may take (CheckLabelName): no empty
//    name, no month "YYYY-MM" (months are listed by themselves), none a
//    sibling already has;
//  - when a label may be deleted (CheckLabelDelete): a parent only with its
//    children.
// Several labels mean files with every one of them, unless asked for files
// with at least one (LabelMatch::kAny). Pure functions over the values
// given; safe from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace util {

// Ids of the fixed rows and the ranges of the system's own labels.
inline constexpr int64_t kAllFilesLabelId = 0;
inline constexpr int64_t kUnlabelledLabelId = 100000000;
inline constexpr int64_t kDevicesLabelId = 200000000;
inline constexpr int64_t kRecycleBinLabelId = 200100000;
inline constexpr int64_t kUserLabelLimit = 100000000;  // user labels are 1 .. kUserLabelLimit-1

// Ids 1 to 99,999,999 are the labels people make; the others are the
// system's (the fixed rows, the device labels and the generated months).
bool IsUserLabel(int64_t id);

// Ids the label listing makes up for its month labels: those of unlabelled
// files, then those of the device labels.
bool IsGeneratedMonthId(int64_t id);

// A month "YYYY-MM" with a month 01 to 12.
bool IsMonthName(std::string_view name);

// One label as the rules need it.
struct LabelEntry {
  int64_t id = 0;
  int64_t parent = 0;
  std::string name;    // the stored name
  std::string detail;  // the stored description
};

// What a text names: a label, a month of every file ("2022-07"), or a month
// of one label's files (the generated "unlabelled, 2022-07": label 100000000
// and month "2022-07").
struct LabelKey {
  int64_t labelId = -1;  // -1: no label, the month alone
  std::string month;     // empty: the label alone
  std::string shown;     // how the answer names it: label 5 "Holiday", month 2022-07
};

// How several labels combine.
enum class LabelMatch { kEvery, kAny };

// The label or month `text` names among `labels` and `months` (months
// "YYYY-MM" that hold files). Answers the refusal, empty when found:
//   "no label \"X\"", "no label #12",
//   "\"X\" names several: label 5 \"X\", the month X; name one as #5 or ..."
// An id written "#N" (or an all-digit text no name matches) is taken as it
// is when it lies in the generated months' ranges, which the listing does not
// hold by id; the catalogue resolves those.
std::string LookUpLabel(const std::vector<LabelEntry>& labels, const std::vector<std::string>& months,
                        std::string_view text, LabelKey* out);

// The refusal for a label that `action` ("given to files", "renamed", ...)
// needs to be a user label; empty for a user label.
std::string UserLabelOnly(const LabelEntry& l, std::string_view action);

// The refusal of `name` for a label under `parent`, empty when allowed.
// `self` is the label being renamed (0 for a new one): its own name is not
// a sibling's.
std::string CheckLabelName(const std::vector<LabelEntry>& labels, int64_t parent, std::string_view name,
                           int64_t self);

// The refusal of deleting label `id`, empty when allowed: refused while it
// has children, naming them, unless `withChildren`. `doomed` receives `id`
// and, with `withChildren`, every label below it (children before parents).
std::string CheckLabelDelete(const std::vector<LabelEntry>& labels, int64_t id, bool withChildren,
                             std::vector<int64_t>* doomed);

// `name` quoted for a message: "Holiday".
std::string Quoted(std::string_view name);

}  // namespace util
