/*
 * Carries out client requests on files and labels by checking them against the catalogue and then
 * calling the database. The changing operations here share one path: read the labels or files
 * concerned, test the rules, and write if nothing refused. A refusal returns an empty Error with
 * `refused` set, so callers must look at both. The checks and the write are separate database
 * calls, so the catalogue may change between them.
 */
#include "catalogue/Catalogue.h"

#include <algorithm>
#include <map>
#include <set>

#include "datalayer/database.h"

namespace catalogue {

namespace {

// Ids the label listing makes up for its month labels; they are not stored.
bool IsGeneratedMonthId(int64_t id) {
  // Both parent ids and the recycle bin's id lie outside these ranges, while kFirstDeviceMonthId
  // itself counts as generated.
  return (id > datalayer::kUnlabelledParentId && id < datalayer::kDeviceParentId) ||
         (id >= datalayer::kFirstDeviceMonthId && id < datalayer::kRecycleBinId);
}

// Keeps the first occurrence of an id and the order asked: 5, 3, 5 becomes 5, 3. FileRecords
// relies on the order, and the change counts rely on the length.
std::vector<int64_t> Distinct(const std::vector<int64_t>& ids) {
  std::vector<int64_t> out;
  std::set<int64_t> seen;
  for (int64_t id : ids) {
    if (seen.insert(id).second) out.push_back(id);
  }
  return out;
}

}  // namespace

std::string NoFileText(const std::vector<int64_t>& ids) {
  std::string text = "no file ";
  for (size_t i = 0; i < ids.size(); ++i) {
    // Reached when a 21st id exists, so a list of exactly 20 ends without the dots.
    if (i == 20) return text + ", ...";
    text += (i == 0 ? "" : ", ") + std::to_string(ids[i]);
  }
  return text;
}

Error Catalogue::FileRecords(const std::vector<int64_t>& ids, std::vector<datalayer::FileInfo>* out,
                             std::vector<int64_t>* missing) {
  out->clear();
  missing->clear();
  const std::vector<int64_t> wanted = Distinct(ids);
  std::vector<datalayer::FileInfo> found;
  if (Error err = db_.GetFileRecords(wanted, &found)) return err;
  // Indexes the records by id, so the answer follows the order of `wanted` whatever order the
  // database returned.
  std::map<int64_t, size_t> at;
  for (size_t i = 0; i < found.size(); ++i) at.emplace(found[i].FileId, i);
  for (int64_t id : wanted) {
    auto it = at.find(id);
    if (it == at.end()) {
      missing->push_back(id);
    } else {
      // Moving the record out is possible because `wanted` has no repeats, so no record is asked
      // for twice.
      out->push_back(std::move(found[it->second]));
    }
  }
  return Error();
}

Error Catalogue::ListFiles(datalayer::FileSetQuery q, std::vector<datalayer::FileInfo>* out, std::string* refused) {
  out->clear();
  refused->clear();
  std::vector<datalayer::FileLabel> listing;  // read only when a generated id is asked for
  bool listed = false;
  for (datalayer::FileTerm& t : q.terms) {
    // Leaving recycled files out would contradict a term that asks for the bin. Another setting
    // chosen by the caller stays as it is. This test must precede the `continue` below, since the
    // bin's id is not a generated one.
    if (t.labelId == datalayer::kRecycleBinId && q.recycled == datalayer::RecycledFiles::kLeaveOut) {
      q.recycled = datalayer::RecycledFiles::kInclude;
    }
    if (!IsGeneratedMonthId(t.labelId)) continue;
    // Several month terms share one reading of the listing.
    if (!listed) {
      if (Error err = db_.GetFileLabels(&listing)) return err;
      listed = true;
    }
    auto it = std::find_if(listing.begin(), listing.end(),
                           [&t](const datalayer::FileLabel& l) { return l.FileLabelId == t.labelId; });
    // The unknown id is reported through `refused` with an empty Error and an empty `out`, so an
    // empty list alone does not mean that nothing matched.
    if (it == listing.end()) {
      *refused = "no label #" + std::to_string(t.labelId);
      return Error();
    }
    // A generated id is not stored, so the term is rewritten to the parent's id plus the month
    // text, which the listing keeps as the label's name.
    t.labelId = it->FFileLabel;
    t.month = it->LabelName;
  }
  return db_.ListFileSet(q, out);
}

Error Catalogue::labelsWith(const std::map<int64_t, int64_t>& counts, std::vector<LabelCount>* out) {
  out->clear();
  std::vector<datalayer::FileLabel> rows;
  if (Error err = db_.GetLabelRows(&rows)) return err;
  for (datalayer::FileLabel& l : rows) {
    // The lookup starts from the stored labels: one without a count gets 0, and a count whose
    // label has no row is dropped. The id must be read before `l` is moved below.
    auto it = counts.find(l.FileLabelId);
    const int64_t n = it == counts.end() ? 0 : it->second;
    out->push_back({std::move(l), n});
  }
  return Error();
}

Error Catalogue::Labels(std::vector<LabelCount>* out) {
  out->clear();
  std::map<int64_t, int64_t> counts;
  if (Error err = db_.GetLabelFileCounts(&counts)) return err;
  return labelsWith(counts, out);
}

Error Catalogue::Overview(std::vector<datalayer::MonthCount>* months, std::vector<LabelCount>* labels) {
  months->clear();
  labels->clear();
  datalayer::FileTally tally;
  if (Error err = db_.GetFileTally(&tally)) return err;
  // The months are handed over after this call succeeds, so a failure here leaves both lists
  // empty.
  if (Error err = labelsWith(tally.LabelFiles, labels)) return err;
  *months = std::move(tally.Months);
  return Error();
}

Error Catalogue::LabelEntries(std::vector<util::LabelEntry>* out) {
  out->clear();
  std::vector<datalayer::FileLabel> rows;
  if (Error err = db_.GetLabelRows(&rows)) return err;
  for (const datalayer::FileLabel& l : rows) out->push_back({l.FileLabelId, l.FFileLabel, l.LabelName, l.LabelDetail});
  return Error();
}

Error Catalogue::MonthCounts(std::vector<datalayer::MonthCount>* out) { return db_.GetMonthCounts(false, out); }

Error Catalogue::KindCounts(datalayer::KindCounts* out) { return db_.GetKindCounts(out); }

// The result points into `entries`, so the caller must keep that vector unchanged while using it.
// Null means refused, with the reason in `refused`. TagFiles passes no `code`, as FilesChanged has
// no field for the kind of refusal.
const util::LabelEntry* Catalogue::userLabel(const std::vector<util::LabelEntry>& entries, int64_t id,
                                             const char* action, std::string* refused, ErrorCode* code) {
  auto it = std::find_if(entries.begin(), entries.end(), [id](const util::LabelEntry& l) { return l.id == id; });
  if (it == entries.end()) {
    *refused = "no label #" + std::to_string(id);
    if (code != nullptr) *code = ErrorCode::kNotFound;
    return nullptr;
  }
  *refused = util::UserLabelOnly(*it, action);
  if (!refused->empty() && code != nullptr) *code = ErrorCode::kConflict;
  return refused->empty() ? &*it : nullptr;
}

// Unknown ids still give an empty Error, so callers test `refused` afterwards. It is not cleared
// here; callers reset it first.
Error Catalogue::knownFiles(const std::vector<int64_t>& ids, std::string* refused) {
  std::vector<datalayer::FileInfo> found;
  std::vector<int64_t> missing;
  if (Error err = FileRecords(ids, &found, &missing)) return err;
  if (!missing.empty()) *refused = NoFileText(missing);
  return Error();
}

Error Catalogue::TagFiles(const std::vector<int64_t>& ids, int64_t labelId, bool link, FilesChanged* out) {
  *out = FilesChanged();
  std::vector<util::LabelEntry> entries;
  if (Error err = LabelEntries(&entries)) return err;
  // The label is tested before the files, so when both are wrong the label's refusal is the one
  // reported.
  if (!userLabel(entries, labelId, link ? "given to files" : "taken off files", &out->refused)) return Error();
  const std::vector<int64_t> wanted = Distinct(ids);
  if (Error err = knownFiles(wanted, &out->refused)) return err;
  // One unknown id stops the whole request, including the files that do exist.
  if (!out->refused.empty()) return Error();
  if (Error err = db_.LinkFiles(wanted, labelId, link, &out->changed)) return err;
  // Counted over distinct ids: for 4, 4, 9 with one file changed, this gives 2 - 1 = 1.
  out->unchanged = static_cast<int64_t>(wanted.size()) - out->changed;
  return Error();
}

Error Catalogue::RecycleFiles(const std::vector<int64_t>& ids, bool recycle, FilesChanged* out) {
  *out = FilesChanged();
  const std::vector<int64_t> wanted = Distinct(ids);
  if (Error err = knownFiles(wanted, &out->refused)) return err;
  if (!out->refused.empty()) return Error();
  if (Error err = db_.SetFilesRecycled(wanted, recycle, &out->changed)) return err;
  out->unchanged = static_cast<int64_t>(wanted.size()) - out->changed;
  return Error();
}

Error Catalogue::AddLabel(const std::string& name, int64_t parent, const std::string& detail, LabelChanged* out) {
  *out = LabelChanged();
  std::vector<util::LabelEntry> entries;
  if (Error err = LabelEntries(&entries)) return err;
  // A label at the top has level 1, and one under a level 2 parent gets level 3. LabelEntries
  // copies no level, which is why the parent's row is read as well.
  int64_t level = 1;
  if (parent != 0) {
    if (!userLabel(entries, parent, "a parent", &out->refused, &out->refusal)) return Error();
    datalayer::FileLabel p;
    bool found = false;
    if (Error err = db_.GetFileLabelbyId(parent, &p, &found)) return err;
    level = p.LabelLevel + 1;
  }
  // The last argument is 0 because the new label has no id yet; RenameLabel passes the label's own
  // id there.
  out->refused = util::CheckLabelName(entries, parent, name, 0);
  if (!out->refused.empty()) {
    out->refusal = ErrorCode::kConflict;
    return Error();
  }
  datalayer::FileLabel l;
  l.FFileLabel = parent;
  l.LabelLevel = level;
  l.CreateMode = 1;
  l.LabelAttr = 1;
  l.LabelType = 1;
  l.LabelName = name;
  l.LabelDetail = detail;
  if (Error err = db_.AddFileLabel(l, &out->id)) return err;
  out->parent = parent;
  out->name = name;
  return Error();
}

Error Catalogue::RenameLabel(int64_t id, const std::string& name, LabelChanged* out) {
  *out = LabelChanged();
  std::vector<util::LabelEntry> entries;
  if (Error err = LabelEntries(&entries)) return err;
  const util::LabelEntry* e = userLabel(entries, id, "renamed", &out->refused, &out->refusal);
  if (e == nullptr) return Error();
  // The name is checked against the label's present parent, since a rename does not move it.
  out->refused = util::CheckLabelName(entries, e->parent, name, id);
  if (!out->refused.empty()) {
    out->refusal = ErrorCode::kConflict;
    return Error();
  }
  datalayer::FileLabel l;
  bool found = false;
  if (Error err = db_.GetFileLabelbyId(id, &l, &found)) return err;
  // The label may have been deleted since the entries were read, so its absence is tested again
  // here.
  if (!found) {
    out->refused = "no label #" + std::to_string(id);
    out->refusal = ErrorCode::kNotFound;
    return Error();
  }
  // Must be taken before the next line overwrites the name. The full row is read so that its other
  // fields go back unchanged with the update.
  out->oldName = l.LabelName;
  l.LabelName = name;
  l.ModifyTime = datalayer::LocalTimeText();
  if (Error err = db_.UpdateFileLabelKeepUUID(l)) return err;
  out->id = id;
  out->parent = l.FFileLabel;
  out->name = name;
  return Error();
}

Error Catalogue::DeleteLabel(int64_t id, bool withChildren, LabelChanged* out) {
  *out = LabelChanged();
  std::vector<util::LabelEntry> entries;
  if (Error err = LabelEntries(&entries)) return err;
  const util::LabelEntry* e = userLabel(entries, id, "deleted", &out->refused, &out->refusal);
  if (e == nullptr) return Error();
  // Besides judging the request, this fills the list of ids that is passed to the database below.
  out->refused = util::CheckLabelDelete(entries, id, withChildren, &out->deletedIds);
  if (!out->refused.empty()) {
    out->refusal = ErrorCode::kConflict;
    return Error();
  }
  // These fields are filled before the deletion runs, so they prove nothing if an Error comes
  // back. The parent and name are copied from `entries`, which `e` points into.
  out->id = id;
  out->parent = e->parent;
  out->name = e->name;
  return db_.DeleteFileLabels(out->deletedIds);
}

}  // namespace catalogue

namespace catalogue {

Error Catalogue::FileRecord(int64_t id, datalayer::FileInfo* out, bool* found) {
  return db_.GetFileInfoByFileId(id, out, found);
}

Error Catalogue::FileLabels(int64_t id, std::vector<datalayer::FileLabel>* out) {
  if (Error err = db_.GetFileOfLabels(id, out)) return err;
  // Sorting here gives the promised order by id without relying on the order of the database's
  // answer.
  std::sort(out->begin(), out->end(),
            [](const datalayer::FileLabel& a, const datalayer::FileLabel& b) { return a.FileLabelId < b.FileLabelId; });
  return Error();
}

Error Catalogue::LabelListing(std::vector<datalayer::FileLabel>* out) { return db_.GetFileLabels(out); }

Error Catalogue::FileText(int64_t id, datalayer::FileDetail* out, bool* found) {
  *out = datalayer::FileDetail();
  datalayer::FileInfo f;
  if (Error err = db_.GetFileInfoByFileId(id, &f, found)) return err;
  if (!*found) return Error();
  bool have = false;
  // A detail id of 0 means that there is no detail row to look up.
  if (f.FileDetailId != 0) {
    if (Error err = db_.GetFileOfDetailById(f.FileDetailId, out, &have)) return err;
  }
  // Also covers a detail id whose row was not found: the texts then come from the file's own
  // record.
  if (!have) {
    out->FileDetailId = f.FileDetailId;
    out->Title = f.Title;
    out->Sketch = f.Sketch;
    out->FileDetail = f.FileDetail;
  }
  // Set on both paths, so the answer carries the id that was asked for whatever the detail row
  // held.
  out->FileId = id;
  return Error();
}

Error Catalogue::SaveFileText(int64_t id, const std::optional<std::string>& title,
                              const std::optional<std::string>& note, FilesChanged* out) {
  *out = FilesChanged();
  datalayer::FileInfo f;
  bool found = false;
  if (Error err = db_.GetFileInfoByFileId(id, &f, &found)) return err;
  if (!found) {
    out->refused = NoFileText({id});
    return Error();
  }
  datalayer::FileDetail d;
  d.FileId = id;
  d.FileDetailId = f.FileDetailId;
  // An absent value keeps the stored text, while a given empty string replaces it. With the title
  // "Sea" and no note, the title becomes "Sea" and the old note is written back.
  d.Title = title ? *title : f.Title;
  // This method cannot change the sketch, so the present one is carried over; otherwise an empty
  // one would be handed to the save.
  d.Sketch = f.Sketch;
  d.FileDetail = note ? *note : f.FileDetail;
  int64_t saved = 0;
  if (Error err = db_.SaveFileOfDetail(d, &saved)) return err;
  // Reports 1 even when the texts equal those already stored, as they are not compared.
  out->changed = 1;
  return Error();
}

}  // namespace catalogue
