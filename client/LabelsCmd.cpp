// vlctl labels, label add|rename|delete, tag, untag and note.
#include <algorithm>
#include <ctime>
#include <functional>
#include <map>
#include <set>

#include "Catalogue.h"
#include "Commands.h"
#include "Inputs.h"
#include "Text.h"
#include "util/labelrules.h"

namespace vlctl {

namespace {

// Connects and finds the label named by `key` by the shared rules; a month
// is no label here.
Outcome ConnectToLabel(const Context& c, const std::string& key, std::unique_ptr<Service>* s, util::LabelKey* k) {
  // An Outcome tests true when its code is not 0, so each of these lines leaves at the first
  // failure and hands its exit code and text up unchanged.
  if (Outcome o = c.Connect(s)) return o;
  LabelBook book;
  if (Outcome o = LoadLabels(**s, &book)) return o;
  if (Outcome o = book.Find(key, k)) return o;
  // Find can succeed on a key that stands for something other than a stored label. A negative id
  // or a key with a month in it ends here, so callers may cast labelId and send it in a change. Id
  // 0, the root row, passes this test.
  if (k->labelId < 0 || !k->month.empty()) return Refused(k->shown + " is no label of yours");
  return Done();
}

// A change's answer: refused with the service's words, or done.
Outcome Checked(const Service& s, const char* method, int32_t result, const std::string& error) {
  // Result 1 comes with the service's own words in `error`. Other non-zero codes have no such text
  // here, so Refusal words them from the method name and the code.
  if (result == 0) return Done();
  if (result == 1) return Refused(error);
  return s.Refusal(method, result);
}

// The change as JSON (the interface's names), or `line` for people.
void PrintLabelChange(const Context& c, const RPCService::LabelChanged& r, const std::string& line) {
  // `line` brings its own line break, while the JSON record gets one here; a caller that leaves it
  // off `line` runs into the next output.
  std::string out;
  if (c.json) AppendJson(&out, r);
  c.Print(c.json ? out + "\n" : line);
}

}  // namespace

Outcome Labels(const Context& c, bool months) {
  std::unique_ptr<Service> s;
  if (Outcome o = c.Connect(&s)) return o;
  std::map<int32_t, RPCService::FileLabel> labels;
  if (Outcome o = ListLabels(*s, &labels)) return o;
  if (c.json) {
    // The interface's records, each with the English name of a system label.
    std::string out = "[";
    bool first = true;
    for (const auto& [id, l] : labels) {
      out += first ? "\n" : ",\n";
      first = false;
      AppendJson(&out, l);
      // AppendJson has closed the record with "}". Taking that brace off lets EnglishName join the
      // same object, and the brace added below closes it again: {"FileLabelId":5} becomes
      // {"FileLabelId":5,"EnglishName":"..."}.
      out.pop_back();
      out += ",\"EnglishName\":";
      AppendJsonString(&out, EnglishName(l));
      out += "}";
    }
    // An empty listing comes out as "[]"; otherwise the closing bracket stands on a line of its
    // own.
    out += first ? "]" : "\n]";
    // The JSON form takes no notice of `months`: it lists the generated month labels and fetches
    // the month counts either way. Nothing is printed until both calls have succeeded, so a
    // failure leaves no half-written JSON.
    std::vector<RPCService::MonthCount> counts;
    if (auto e = s->rpc().GetMonthCounts(&counts)) return s->Failed("GetMonthCounts", e);
    std::string m = "[";
    for (size_t i = 0; i < counts.size(); ++i) {
      if (i) m += ',';
      AppendJson(&m, counts[i]);
    }
    c.Print("{\"Labels\":" + out + ",\n\"Months\":" + m + "]}\n");
    return Done();
  }
  // The tree by parent; the root row is its own parent.
  std::map<int32_t, std::vector<const RPCService::FileLabel*>> children;
  // The generated month labels (a label's files by month) only when asked for.
  for (auto it = labels.begin(); it != labels.end();) {
    // This must run before `children` is filled, as that map keeps pointers into `labels` and an
    // erase would leave them dangling. erase returns the next iterator, so the loop goes on
    // without touching the removed entry.
    it = !months && util::IsGeneratedMonthId(it->first) ? labels.erase(it) : std::next(it);
  }
  for (const auto& [id, l] : labels) {
    // Row 0 names itself as parent and would become its own child, so it is left out. `labels` is
    // ordered by id, which puts siblings in ascending id order.
    if (id != 0) children[l.FFileLabel].push_back(&l);
  }
  Table t;
  t.header = {"ID", "LABEL", "FILES", "DATES"};
  // The label and date columns may be cut on a narrow terminal; the ids and file counts keep their
  // full width.
  t.shrinkable = {1, 3};
  std::set<int32_t> shown;
  std::function<void(const RPCService::FileLabel&, int)> walk = [&](const RPCService::FileLabel& l, int depth) {
    // The insert fails for a label already printed, which ends a loop of parents and keeps a label
    // from getting two rows. The depth limit bounds the recursion, counting the starting label as
    // 0.
    if (!shown.insert(l.FileLabelId).second || depth > 32) return;
    std::string name = std::string(2 * depth, ' ') + Printable(l.LabelName);
    const std::string en = EnglishName(l);
    if (!en.empty()) name += "  (" + en + ")";
    std::string dates;
    if (!l.BeginDate.empty()) {
      // The first ten characters of both dates are compared and shown, so a span within one day
      // prints once: "2024-05-01 08:00" to "2024-05-01 19:00" gives "2024-05-01".
      dates = Printable(l.BeginDate.substr(0, 10));
      if (l.EndDate.substr(0, 10) != l.BeginDate.substr(0, 10)) dates += " .. " + Printable(l.EndDate.substr(0, 10));
    }
    t.rows.push_back({std::to_string(l.FileLabelId), name, std::to_string(l.FileCount), dates});
    // operator[] adds an empty list for a label without children. That happens while outer calls
    // are still looping over their own lists, which holds because std::map leaves existing
    // elements in place when it grows.
    for (const auto* child : children[l.FileLabelId]) walk(*child, depth + 1);
  };
  auto root = labels.find(0);
  if (root != labels.end()) walk(root->second, 0);
  // Labels whose parent is missing from the listing still show, at the top.
  for (const auto& [id, l] : labels) {
    // This also catches labels whose parents form a loop, and those whose parent was dropped above
    // as a generated month label. walk brings their children along, and `shown` skips those when
    // their turn comes.
    if (!shown.count(id)) walk(l, 0);
  }
  std::string text = RenderTable(t, c.width, {0, 2});
  if (months) {
    std::vector<RPCService::MonthCount> counts;
    if (auto e = s->rpc().GetMonthCounts(&counts)) return s->Failed("GetMonthCounts", e);
    if (!counts.empty()) {
      Table m;
      m.header = {"MONTH", "FILES"};
      for (const auto& mc : counts) m.rows.push_back({Printable(mc.Month), std::to_string(mc.Count)});
      text += "\nMonths (every file):\n" + RenderTable(m, c.width, {1});
    }
  }
  c.Page(text);
  return Done();
}

Outcome LabelAdd(const Context& c, const LabelAddArgs& a) {
  std::unique_ptr<Service> s;
  // With no parent named, 0 is sent, which puts the new label under the root row.
  int32_t parent = 0;
  if (!a.parent.empty()) {
    util::LabelKey k;
    // ConnectToLabel opens the connection itself, so the plain Connect belongs to the other
    // branch; either way `s` is set before the call below.
    if (Outcome o = ConnectToLabel(c, a.parent, &s, &k)) return o;
    parent = static_cast<int32_t>(k.labelId);
  } else if (Outcome o = c.Connect(&s)) {
    return o;
  }
  std::optional<RPCService::LabelChanged> got;
  if (auto e = s->rpc().AddLabel(a.name, parent, a.detail, &got)) return s->Failed("AddLabel", e);
  const RPCService::LabelChanged r = got.value_or(RPCService::LabelChanged{});
  if (Outcome o = Checked(*s, "AddLabel", r.Result, r.Error)) return o;
  // The id and name come from the answer, so the line shows what the service stored.
  PrintLabelChange(c, r, "added label " + std::to_string(r.Id) + " \"" + Printable(r.Name) + "\"\n");
  return Done();
}

Outcome LabelRename(const Context& c, const std::string& key, const std::string& name) {
  std::unique_ptr<Service> s;
  util::LabelKey k;
  if (Outcome o = ConnectToLabel(c, key, &s, &k)) return o;
  std::optional<RPCService::LabelChanged> got;
  if (auto e = s->rpc().RenameLabel(static_cast<int32_t>(k.labelId), name, &got)) return s->Failed("RenameLabel", e);
  const RPCService::LabelChanged r = got.value_or(RPCService::LabelChanged{});
  if (Outcome o = Checked(*s, "RenameLabel", r.Result, r.Error)) return o;
  // The old name is taken from the answer as well, since the key the user gave may have been an
  // id.
  PrintLabelChange(c, r,
                   "renamed label " + std::to_string(r.Id) + " \"" + Printable(r.OldName) + "\" to \"" +
                       Printable(r.Name) + "\"\n");
  return Done();
}

Outcome LabelDelete(const Context& c, const std::string& key, bool withChildren) {
  std::unique_ptr<Service> s;
  util::LabelKey k;
  if (Outcome o = ConnectToLabel(c, key, &s, &k)) return o;
  std::optional<RPCService::LabelChanged> got;
  if (auto e = s->rpc().DeleteLabel(static_cast<int32_t>(k.labelId), withChildren ? 1 : 0, &got)) {
    return s->Failed("DeleteLabel", e);
  }
  const RPCService::LabelChanged r = got.value_or(RPCService::LabelChanged{});
  if (Outcome o = Checked(*s, "DeleteLabel", r.Result, r.Error)) return o;
  // DeletedIds is a comma-separated list that counts the label itself: "7,12,13" has two commas,
  // so n is 3 and the line tells of "the 2 labels under it". An empty list gives 0, and nothing is
  // said of children.
  const size_t n = r.DeletedIds.empty() ? 0 : std::count(r.DeletedIds.begin(), r.DeletedIds.end(), ',') + 1;
  std::string line = "deleted label " + std::to_string(r.Id) + " \"" + Printable(r.Name) + "\"";
  if (n > 1) line += " and the " + std::to_string(n - 1) + (n == 2 ? " label" : " labels") + " under it";
  PrintLabelChange(c, r, line + " (its files keep their other labels)\n");
  return Done();
}

Outcome Tag(const Context& c, const std::vector<std::string>& ids, const std::string& key, bool link) {
  if (ids.empty()) return Usage("name at least one file id");
  std::vector<int32_t> parsed;
  // The ids are parsed before connecting, so a mistyped id ends the command without a call to the
  // service.
  if (Outcome o = ParseIds(ids, &parsed)) return o;
  std::unique_ptr<Service> s;
  util::LabelKey k;
  if (Outcome o = ConnectToLabel(c, key, &s, &k)) return o;
  const int32_t label = static_cast<int32_t>(k.labelId);
  std::optional<RPCService::FilesChanged> got;
  // The name follows the same choice as the call below, so an error names the method that was
  // really called.
  const char* method = link ? "TagFiles" : "UntagFiles";
  auto e = link ? s->rpc().TagFiles(parsed, label, &got) : s->rpc().UntagFiles(parsed, label, &got);
  if (e) return s->Failed(method, e);
  const RPCService::FilesChanged r = got.value_or(RPCService::FilesChanged{});
  if (Outcome o = Checked(*s, method, r.Result, r.Error)) return o;
  if (c.json) {
    // The label's id is put beside the service's record, because the user may have given the label
    // by something other than its id.
    std::string out = "{\"FileLabelId\":" + std::to_string(label) + ",\"FilesChanged\":";
    AppendJson(&out, r);
    c.Print(out + "}\n");
    return Done();
  }
  auto files = [](int32_t n) { return std::to_string(n) + (n == 1 ? " file" : " files"); };
  std::string line = std::string(link ? "labelled " : "unlabelled ") + files(r.Changed) + (link ? " with " : " from ") +
                     k.shown;
  // With two files changed and one unchanged, tagging prints "labelled 2 files with ...; 1 file
  // had it already". Unchanged files are no error, so the command can be repeated.
  if (r.Unchanged > 0) line += "; " + files(r.Unchanged) + (link ? " had it already" : " did not have it");
  c.Print(line + "\n");
  return Done();
}

Outcome Note(const Context& c, const NoteArgs& a) {
  std::unique_ptr<Service> s;
  if (Outcome o = c.Connect(&s)) return o;
  std::vector<RPCService::FileInfo> files;
  if (Outcome o = LookUpFiles(*s, {a.id}, &files)) return o;
  // The reference is taken after LookUpFiles has succeeded for the single id; `files` must stay
  // untouched while `f` is in use.
  const RPCService::FileInfo& f = files[0];
  // The flags decide what is saved, not the texts, so an empty title given on purpose differs from
  // no title given. With neither flag the command just reads.
  if (a.setTitle || a.setText) {
    std::optional<RPCService::FilesChanged> saved;
    if (auto e = s->rpc().SaveFileText(f.FileId, a.setTitle ? 1 : 0, a.title, a.setText ? 1 : 0, a.text, &saved)) {
      return s->Failed("SaveFileText", e);
    }
    const RPCService::FilesChanged r = saved.value_or(RPCService::FilesChanged{});
    if (r.Result == 1) return Refused(r.Error);
    if (r.Result != 0) return s->Refusal("SaveFileText", r.Result);
  }
  std::optional<RPCService::FileDetail> got;
  // The texts are fetched after the save, so the output shows what the service now holds rather
  // than what was typed.
  if (auto e = s->rpc().GetFileText(f.FileId, &got)) return s->Failed("GetFileText", e);
  RPCService::FileDetail d = got.value_or(RPCService::FileDetail{});
  if (c.json) {
    // The id is filled in from the lookup, so the JSON names the file even when the answer held no
    // record.
    d.FileId = f.FileId;
    std::string out;
    AppendJson(&out, d);
    c.Print(out + "\n");
    return Done();
  }
  c.Print("title: " + Printable(d.Title) + "\nnote:  " + Printable(d.FileDetail) + "\n");
  return Done();
}

}  // namespace vlctl
