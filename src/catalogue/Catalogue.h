// Catalogue: this system's own catalogue operations, above the catalogue's
// statements. The application core (app/Core.h) holds the one instance its
// clients' requests reach (the RPC methods added for vlctl and the web
// gallery's API).
//
// It holds what both clients ask for: file records for a list of ids, one
// file's record, labels, title and note, the filtered listing, labels with counts, months with counts of every file,
// counts by kind, labelling and unlabelling many files, the recycle bin, and
// adding, renaming and deleting labels by the rules of util/labelrules.h,
// saving a title and note, and deleting files for good.
// Each operation answers in one statement or one transaction whatever the
// number of files, and an action names what it changed: a file already in
// the state asked for counts as unchanged, never as changed.
//
// Answers: an Error for a failure of the catalogue; a rule that refuses the
// request sets `refused` (a sentence for people; for labels with its kind in
// `refusal`) and changes nothing. It
// works while an import runs (the import writes beside it, one short
// transaction per file): a change waits at most for the transaction in
// progress, as datalayer/database.h states the bound, and reads answer what
// is catalogued so far. The RPC's busy rule belongs to the 33 methods alone.
// Thread-safe as the catalogue is; holds no state of its own beyond the
// reference. Two label changes at once from two clients may both pass the
// name check before either is written.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "datalayer/records.h"
#include "platform/base/Error.h"
#include "util/labelrules.h"

namespace datalayer {
class VelmoraDB;
}

namespace catalogue {

// A label with its files (recycled files left out; the recycle bin's own).
struct LabelCount {
  datalayer::FileLabel label;
  int64_t files = 0;
};

// What an action on many files did.
struct FilesChanged {
  std::string refused;  // set when a rule refused it; then nothing changed
  int64_t changed = 0;    // files whose state changed
  int64_t unchanged = 0;  // files already in the state asked for
};

// What a label change did.
struct LabelChanged {
  std::string refused;  // set when a rule refused it; then nothing changed
  ErrorCode refusal = ErrorCode::kNone;  // with `refused`: kNotFound (no such label) or kConflict
  int64_t id = 0;
  int64_t parent = 0;
  std::string name;                 // the label's name now (before, for a deletion)
  std::string oldName;              // the name before a rename
  std::vector<int64_t> deletedIds;  // a deletion's labels, children first
};

class Catalogue {
 public:
  explicit Catalogue(datalayer::VelmoraDB& db) : db_(db) {}

  // The records of the files `ids` in the order asked (repeats once);
  // `missing` the ids that name no file.
  Error FileRecords(const std::vector<int64_t>& ids, std::vector<datalayer::FileInfo>* out,
                    std::vector<int64_t>* missing);
  // The files of `q`. A term naming a generated month label by its id
  // becomes its parent and month. A recycle-bin term takes recycled files in.
  Error ListFiles(datalayer::FileSetQuery q, std::vector<datalayer::FileInfo>* out, std::string* refused);
  // Every stored label with its file count, by id.
  Error Labels(std::vector<LabelCount>* out);
  // The label listing of the catalogue (stored labels with their files and
  // dates, and the generated month labels).
  Error LabelListing(std::vector<datalayer::FileLabel>* out);
  // The labels as the lookup rules take them.
  Error LabelEntries(std::vector<util::LabelEntry>* out);
  // Files per month of every file (recycled ones left out), newest first.
  Error MonthCounts(std::vector<datalayer::MonthCount>* out);
  // Files by kind.
  Error KindCounts(datalayer::KindCounts* out);
  // MonthCounts and Labels read together, in one read of the catalogue, for
  // the gallery's sidebar: the Unlabelled row, which it does not show, is
  // not counted (0).
  Error Overview(std::vector<datalayer::MonthCount>* months, std::vector<LabelCount>* labels);

  // Gives the user label `labelId` to the files, or takes it off them.
  // Refused for an unknown file (each named) or a label that is no user label.
  Error TagFiles(const std::vector<int64_t>& ids, int64_t labelId, bool link, FilesChanged* out);
  // Moves the files to the recycle bin, or restores them from it. Refused for
  // an unknown file.
  Error RecycleFiles(const std::vector<int64_t>& ids, bool recycle, FilesChanged* out);

  // A new user label under `parent` (0: at the top, else a user label).
  Error AddLabel(const std::string& name, int64_t parent, const std::string& detail, LabelChanged* out);
  Error RenameLabel(int64_t id, const std::string& name, LabelChanged* out);
  // Refused while the label has children, unless `withChildren`.
  Error DeleteLabel(int64_t id, bool withChildren, LabelChanged* out);

  // One file's own record (its first detail's title and note with it);
  // `found` false, without error, for an id that names no file.
  Error FileRecord(int64_t id, datalayer::FileInfo* out, bool* found);
  // The labels linked to the file `id`, stored labels only, by id.
  Error FileLabels(int64_t id, std::vector<datalayer::FileLabel>* out);
  // A file's detail record (title, note and their times), FileId the file's;
  // `found` false for an id that names no file.
  Error FileText(int64_t id, datalayer::FileDetail* out, bool* found);
  // Writes a file's title and note: each given one replaces the stored one,
  // the other stays. Refused for an unknown file. `changed` is 1 when saved.
  Error SaveFileText(int64_t id, const std::optional<std::string>& title, const std::optional<std::string>& note,
                     FilesChanged* out);
  // Deletes the files for good: each file's rows in one transaction, then
  // its thumbnail and media file from the disk. Refused, with nothing
  // deleted, for an unknown file. (FileRemoval.cpp)
  Error DeleteFiles(const std::vector<int64_t>& ids, FilesChanged* out);
  // One file's deletion as above; `found` false when the id names no file.
  Error DeleteFile(int64_t fileId, int64_t fileDetailId, bool* found);

  // One page of the date-ordered listing (newest first, keyset-paged), by
  // the rules of ListFiles: every label of `q` unless `anyLabel`, recycled
  // files left out unless `recycled` or the recycle bin's label asks for
  // them. (FilePage.cpp)
  Error FilePage(datalayer::FilePageQuery q, std::vector<datalayer::FileCard>* out);
  // How many files the listing of `q` holds over all its pages.
  Error CountFiles(datalayer::FilePageQuery q, int64_t* out);

 private:
  // The label `id` among `entries`; refuses (into `refused`, and `code`:
  // kNotFound or kConflict) when it is none or not a user label, for `action`.
  static const util::LabelEntry* userLabel(const std::vector<util::LabelEntry>& entries, int64_t id,
                                           const char* action, std::string* refused, ErrorCode* code = nullptr);
  // The stored labels, each with its count in `counts` (0 when none).
  Error labelsWith(const std::map<int64_t, int64_t>& counts, std::vector<LabelCount>* out);
  // Refuses (into `refused`) when some of `ids` name no file.
  Error knownFiles(const std::vector<int64_t>& ids, std::string* refused);

  datalayer::VelmoraDB& db_;
};

// Removes a deleted file's thumbnail, then its media file, when their paths
// lie below the folders of the file's root path as `roots` (read before the
// deletion) registered them; anything else is left. (FileRemoval.cpp)
void RemoveDeletedFiles(const std::vector<datalayer::RootPath>& roots, const datalayer::FileInfo& f);

// "no file 4, 9" for the ids (the first 20, then "...").
std::string NoFileText(const std::vector<int64_t>& ids);

}  // namespace catalogue
