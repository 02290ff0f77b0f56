// This system's own catalogue methods: each turns its arguments into a call
// of the application core (app/Core.h) and the answer into its record.
// Unlike the 33 they have no busy rule: while an import runs
// they read what is catalogued so far and change the catalogue beside it.
#include <charconv>

#include "app/Core.h"
#include "catalogue/Catalogue.h"
#include "datalayer/database.h"
#include "thriftservice/RecordCopy.h"
#include "thriftservice/ThriftServiceImpl.h"
#include "util/labelrules.h"

namespace thriftservice {

namespace {

// Result of a change the catalogue turned down. The call itself still succeeds and the reason
// travels in the record's Error field; a returned Error is kept for calls that failed.
constexpr int32_t kRefused = 1;

// Accepts t only when all of it is a non-negative decimal number: "12x" stops at the x, short of
// the end, and is refused, as are a leading plus sign and spaces. Twelve characters at most stay
// far inside int64_t. *out may have been written even when the answer is false, so callers must go
// by the result.
bool ParseInt(std::string_view t, int64_t* out) {
  if (t.empty() || t.size() > 12) return false;
  auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), *out);
  return ec == std::errc() && p == t.data() + t.size() && *out >= 0;
}

// Widens the ids to the core's 64-bit type, keeping their order and any duplicates. An absent list
// becomes an empty one, so the core cannot tell the two apart.
std::vector<int64_t> Wide(const std::optional<std::vector<int32_t>>& ids) {
  std::vector<int64_t> out;
  if (ids) out.assign(ids->begin(), ids->end());
  return out;
}

// An empty refusal text is the sign of success. The counts are copied in either case, so a refused
// change still reports whatever the core filled in.
RPCService::FilesChanged ChangeRecord(const catalogue::FilesChanged& c) {
  RPCService::FilesChanged r;
  r.Result = c.refused.empty() ? RPCService::kResultOk : kRefused;
  r.Changed = Narrow(c.changed);
  r.Unchanged = Narrow(c.unchanged);
  r.Error = c.refused;
  return r;
}

RPCService::LabelChanged ChangeRecord(const catalogue::LabelChanged& c) {
  RPCService::LabelChanged r;
  r.Result = c.refused.empty() ? RPCService::kResultOk : kRefused;
  r.Id = Narrow(c.id);
  r.ParentId = Narrow(c.parent);
  r.Name = c.name;
  r.OldName = c.oldName;
  // Joins the ids with commas and none at either end: 4 and 7 become "4,7", and no deleted ids
  // leave the string empty.
  for (int64_t id : c.deletedIds) r.DeletedIds += (r.DeletedIds.empty() ? "" : ",") + std::to_string(id);
  r.Error = c.refused;
  return r;
}

}  // namespace

// Checks a query from the wire and turns it into the catalogue's form. It stops at the first
// mistake with the reason in *why, and *out may then be half filled; on success *why is left
// untouched, which ListFiles relies on. Terms is a comma-separated list of a label id, a month, or
// both joined by a slash: "12/2024-05,2024-06,7" gives label 12 with month 2024-05, then a month
// alone, then a label alone.
bool ParseFileQuery(const RPCService::FileQuery& in, datalayer::FileSetQuery* out, std::string* why) {
  *out = datalayer::FileSetQuery();
  std::string_view terms = in.Terms;
  while (!terms.empty()) {
    const size_t comma = terms.find(',');
    std::string_view t = terms.substr(0, comma);
    // Without a comma the rest must be emptied explicitly: npos + 1 wraps to 0, so substr would
    // return the same text and the loop would never end. One trailing comma is accepted, since
    // "7," leaves nothing to parse, while ",7" and "7,,8" each yield an empty term, which is
    // refused below.
    terms = comma == std::string_view::npos ? std::string_view() : terms.substr(comma + 1);
    datalayer::FileTerm term;
    const size_t slash = t.find('/');
    std::string_view label = t, month;
    // With a slash either side may be left out: "/2024-05" is a month alone and "12/" a label
    // alone. Without one, the text is tried as a month first, and anything else is taken as a
    // label id.
    if (slash != std::string_view::npos) {
      label = t.substr(0, slash);
      month = t.substr(slash + 1);
    } else if (util::IsMonthName(t)) {
      label = {};
      month = t;
    }
    // An absent part skips its check and leaves the term's default label id in place.
    if (!label.empty() && !ParseInt(label, &term.labelId)) {
      *why = "ListFiles: \"" + std::string(t) + "\" is neither a label id nor a month";
      return false;
    }
    if (!month.empty() && !util::IsMonthName(month)) {
      *why = "ListFiles: \"" + std::string(month) + "\" is not a month YYYY-MM";
      return false;
    }
    // Reached with both parts empty by a bare "/" as well as by nothing between two commas.
    if (label.empty() && month.empty()) {
      *why = "ListFiles: an empty term";
      return false;
    }
    term.month = std::string(month);
    out->terms.push_back(std::move(term));
  }
  out->any = in.AnyLabel != 0;
  // The bounds and the search text are passed on as received; nothing here checks their form or
  // their order.
  out->from = in.From;
  out->to = in.To;
  out->text = in.Text;
  switch (in.Recycled) {
    case 0: out->recycled = datalayer::RecycledFiles::kLeaveOut; break;
    case 1: out->recycled = datalayer::RecycledFiles::kOnly; break;
    case 2: out->recycled = datalayer::RecycledFiles::kInclude; break;
    default: *why = "ListFiles: Recycled is 0, 1 or 2"; return false;
  }
  // An unset Sort means the same as "date". The names are compared exactly, so "Date" is refused.
  if (in.Sort.empty() || in.Sort == "date") {
    out->order = datalayer::FileOrder::kNewest;
  } else if (in.Sort == "oldest") {
    out->order = datalayer::FileOrder::kOldest;
  } else if (in.Sort == "id") {
    out->order = datalayer::FileOrder::kId;
  } else if (in.Sort == "name") {
    out->order = datalayer::FileOrder::kName;
  } else if (in.Sort == "size") {
    out->order = datalayer::FileOrder::kSize;
  } else {
    *why = "ListFiles: Sort is date, oldest, id, name or size";
    return false;
  }
  if (in.Limit < 0) {
    *why = "ListFiles: Limit is 0 (all) or more";
    return false;
  }
  out->limit = in.Limit;
  return true;
}

Error ThriftServiceImpl::ListFiles(const RPCService::FileQuery& query,
                                   std::optional<std::vector<RPCService::FileInfo>>* ret) {
  std::vector<RPCService::FileInfo> files;
  datalayer::FileSetQuery q;
  std::string why;
  // A query that cannot be parsed is answered as an Error, because a list of files has no field
  // for a reason.
  if (!ParseFileQuery(query, &q, &why)) return Error(why);
  std::vector<datalayer::FileInfo> found;
  if (Error err = core_->files().ListFiles(std::move(q), &found, &why)) return err;
  // The core can also turn a query down through `why` while returning no error. The text was still
  // empty after parsing, so anything in it now comes from this call.
  if (!why.empty()) return Error(why);
  files.reserve(found.size());
  for (datalayer::FileInfo& f : found) files.push_back(ToRpc(std::move(f)));
  *ret = std::move(files);
  return Error();
}

// Ids collected in `missing` are not passed on, so the answer can be shorter than the request;
// callers should match records by id rather than by position.
Error ThriftServiceImpl::GetFileRecords(const std::optional<std::vector<int32_t>>& fileIds,
                                        std::optional<std::vector<RPCService::FileInfo>>* ret) {
  std::vector<RPCService::FileInfo> files;
  std::vector<datalayer::FileInfo> found;
  std::vector<int64_t> missing;
  if (Error err = core_->files().FileRecords(Wide(fileIds), &found, &missing)) return err;
  files.reserve(found.size());
  for (datalayer::FileInfo& f : found) files.push_back(ToRpc(std::move(f)));
  *ret = std::move(files);
  return Error();
}

Error ThriftServiceImpl::GetLabelCounts(std::optional<std::vector<RPCService::FileLabel>>* ret) {
  std::vector<RPCService::FileLabel> labels;
  std::vector<catalogue::LabelCount> all;
  if (Error err = core_->labels().Counts(&all)) return err;
  for (const catalogue::LabelCount& l : all) {
    RPCService::FileLabel r = thriftservice::ToRpc(l.label);
    // Set after the conversion, so the count from this query replaces whatever ToRpc put there.
    r.FileCount = Narrow(l.files);
    labels.push_back(std::move(r));
  }
  *ret = std::move(labels);
  return Error();
}

Error ThriftServiceImpl::GetMonthCounts(std::optional<std::vector<RPCService::MonthCount>>* ret) {
  std::vector<RPCService::MonthCount> months;
  std::vector<datalayer::MonthCount> all;
  if (Error err = core_->files().MonthCounts(&all)) return err;
  for (const datalayer::MonthCount& m : all) {
    RPCService::MonthCount r;
    r.Month = m.Month;
    r.Count = Narrow(m.Count);
    months.push_back(std::move(r));
  }
  *ret = std::move(months);
  return Error();
}

// Combines two core calls, one for the file counts and one for the labels. *ret is assigned only
// after both succeed, so a failure of the second never leaves a half-filled record.
Error ThriftServiceImpl::GetCatalogueCounts(std::optional<RPCService::CatalogueCounts>* ret) {
  datalayer::KindCounts k;
  if (Error err = core_->files().KindCounts(&k)) return err;
  std::vector<util::LabelEntry> labels;
  if (Error err = core_->labels().Entries(&labels)) return err;
  RPCService::CatalogueCounts r;
  r.Photos = Narrow(k.Photos);
  r.Videos = Narrow(k.Videos);
  r.Audio = Narrow(k.Audio);
  r.Unknown = Narrow(k.Unknown);
  r.Recycled = Narrow(k.Recycled);
  // Entries that IsUserLabel rejects are left out, so this number can be lower than the number of
  // label entries.
  for (const util::LabelEntry& l : labels) r.Labels += util::IsUserLabel(l.id) ? 1 : 0;
  r.Bytes = k.Bytes;
  *ret = r;
  return Error();
}

// Shares the core's Tag call with UntagFiles; the flag alone decides between adding the label
// (true) and taking it off (false). A refusal comes back inside the record with Result 1, and *ret
// stays as it was when the call fails.
Error ThriftServiceImpl::TagFiles(const std::optional<std::vector<int32_t>>& fileIds, int32_t labelId,
                                  std::optional<RPCService::FilesChanged>* ret) {
  catalogue::FilesChanged c;
  if (Error err = core_->labels().Tag(Wide(fileIds), labelId, true, &c)) return err;
  *ret = ChangeRecord(c);
  return Error();
}

Error ThriftServiceImpl::UntagFiles(const std::optional<std::vector<int32_t>>& fileIds, int32_t labelId,
                                    std::optional<RPCService::FilesChanged>* ret) {
  catalogue::FilesChanged c;
  if (Error err = core_->labels().Tag(Wide(fileIds), labelId, false, &c)) return err;
  *ret = ChangeRecord(c);
  return Error();
}

// The counterpart of RestoreFiles: both go through Recycle, with true to put files in the bin and
// false to take them out.
Error ThriftServiceImpl::TrashFiles(const std::optional<std::vector<int32_t>>& fileIds,
                                    std::optional<RPCService::FilesChanged>* ret) {
  catalogue::FilesChanged c;
  if (Error err = core_->bin().Recycle(Wide(fileIds), true, &c)) return err;
  *ret = ChangeRecord(c);
  return Error();
}

Error ThriftServiceImpl::RestoreFiles(const std::optional<std::vector<int32_t>>& fileIds,
                                      std::optional<RPCService::FilesChanged>* ret) {
  catalogue::FilesChanged c;
  if (Error err = core_->bin().Recycle(Wide(fileIds), false, &c)) return err;
  *ret = ChangeRecord(c);
  return Error();
}

Error ThriftServiceImpl::AddLabel(const std::string& name, int32_t parentId, const std::string& detail,
                                  std::optional<RPCService::LabelChanged>* ret) {
  catalogue::LabelChanged c;
  if (Error err = core_->labels().Add(name, parentId, detail, &c)) return err;
  *ret = ChangeRecord(c);
  return Error();
}

Error ThriftServiceImpl::RenameLabel(int32_t labelId, const std::string& name,
                                     std::optional<RPCService::LabelChanged>* ret) {
  catalogue::LabelChanged c;
  if (Error err = core_->labels().Rename(labelId, name, &c)) return err;
  *ret = ChangeRecord(c);
  return Error();
}

// Any non-zero withChildren counts as yes, negative values included. The ids the core lists as
// deleted reach the caller through DeletedIds.
Error ThriftServiceImpl::DeleteLabel(int32_t labelId, int32_t withChildren,
                                     std::optional<RPCService::LabelChanged>* ret) {
  catalogue::LabelChanged c;
  if (Error err = core_->labels().Delete(labelId, withChildren != 0, &c)) return err;
  *ret = ChangeRecord(c);
  return Error();
}

Error ThriftServiceImpl::GetLinkedLabels(int32_t fileId, std::optional<std::vector<RPCService::FileLabel>>* ret) {
  std::vector<datalayer::FileLabel> linked;
  if (Error err = core_->labels().OfFile(fileId, &linked)) return err;
  std::vector<RPCService::FileLabel> labels;
  for (const datalayer::FileLabel& l : linked) labels.push_back(thriftservice::ToRpc(l));
  *ret = std::move(labels);
  return Error();
}

Error ThriftServiceImpl::GetFileText(int32_t fileId, std::optional<RPCService::FileDetail>* ret) {
  datalayer::FileDetail d;
  bool found = false;
  // `found` keeps an unknown file apart from a failed read: only the latter returns an Error.
  if (Error err = core_->details().Text(fileId, &d, &found)) return err;
  *ret = found ? ToRpc(d) : RPCService::FileDetail{};  // an unknown file answers the empty record
  return Error();
}

Error ThriftServiceImpl::GetLabelListing(std::optional<std::map<int32_t, RPCService::FileLabel>>* ret) {
  std::map<int32_t, RPCService::FileLabel> labels;
  if (Error err = LabelMap(core_->labels(), &labels)) return err;
  *ret = std::move(labels);
  return Error();
}

// The flags are needed because an empty string is a value of its own. setTitle 1 with an empty
// title hands the core an empty text, while setTitle 0 hands it no title at all, whatever `title`
// contains; the note works the same way.
Error ThriftServiceImpl::SaveFileText(int32_t fileId, int32_t setTitle, const std::string& title, int32_t setNote,
                                      const std::string& note, std::optional<RPCService::FilesChanged>* ret) {
  catalogue::FilesChanged c;
  std::optional<std::string> t, n;
  if (setTitle != 0) t = title;
  if (setNote != 0) n = note;
  if (Error err = core_->details().SaveText(fileId, t, n, &c)) return err;
  *ret = ChangeRecord(c);
  return Error();
}

// Goes through the bin's DeleteFiles, not the Recycle call behind TrashFiles and RestoreFiles, so
// the two paths must not be swapped.
Error ThriftServiceImpl::DeleteFiles(const std::optional<std::vector<int32_t>>& fileIds,
                                     std::optional<RPCService::FilesChanged>* ret) {
  catalogue::FilesChanged c;
  if (Error err = core_->bin().DeleteFiles(Wide(fileIds), &c)) return err;
  *ret = ChangeRecord(c);
  return Error();
}

}  // namespace thriftservice
