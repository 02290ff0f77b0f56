// vlctl labels, label add|rename|delete, tag, untag and note.
#include <ctime>
#include <functional>
#include <map>
#include <set>

#include "Catalogue.h"
#include "Commands.h"
#include "Inputs.h"
#include "Text.h"

namespace vlctl {

namespace {

std::string Now() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
  return text;
}

Outcome UserLabel(const std::map<int32_t, RPCService::FileLabel>& labels, const std::string& key,
                  RPCService::FileLabel* out) {
  if (Outcome o = FindLabel(labels, key, out)) return o;
  if (!IsUserLabel(out->FileLabelId)) {
    return Refused("label " + std::to_string(out->FileLabelId) + " (" + Printable(out->LabelName) +
                   ") is the system's own; only labels made with vlctl label add can be changed or given to files");
  }
  return Done();
}

Outcome CheckResult(const Service& s, const char* method, const RPCService::Result_& r) {
  return r.Result_ == 0 ? Done() : s.Refusal(method, r.Result_);
}

// Connects and finds the user label named by `key`.
Outcome ConnectToLabel(const Context& c, const std::string& key, std::unique_ptr<Service>* s,
                       RPCService::FileLabel* l) {
  if (Outcome o = c.Connect(s)) return o;
  std::map<int32_t, RPCService::FileLabel> labels;
  if (Outcome o = ListLabels(**s, &labels)) return o;
  return UserLabel(labels, key, l);
}

// The service's answer as JSON, or `line` for people.
void PrintDone(const Context& c, const RPCService::Result_& r, const std::string& line) {
  std::string out;
  if (c.json) AppendJson(&out, r);
  c.Print(c.json ? out + "\n" : line);
}

}  // namespace

Outcome Labels(const Context& c) {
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
      out.pop_back();
      out += ",\"EnglishName\":";
      AppendJsonString(&out, EnglishName(l));
      out += "}";
    }
    out += first ? "]\n" : "\n]\n";
    c.Print(out);
    return Done();
  }
  // The tree by parent; the root row is its own parent.
  std::map<int32_t, std::vector<const RPCService::FileLabel*>> children;
  for (const auto& [id, l] : labels) {
    if (id != 0) children[l.FFileLabel].push_back(&l);
  }
  Table t;
  t.header = {"ID", "LABEL", "FILES", "DATES"};
  t.shrinkable = {1, 3};
  std::set<int32_t> shown;
  std::function<void(const RPCService::FileLabel&, int)> walk = [&](const RPCService::FileLabel& l, int depth) {
    if (!shown.insert(l.FileLabelId).second || depth > 32) return;
    std::string name = std::string(2 * depth, ' ') + Printable(l.LabelName);
    const std::string en = EnglishName(l);
    if (!en.empty()) name += "  (" + en + ")";
    std::string dates;
    if (!l.BeginDate.empty()) {
      dates = Printable(l.BeginDate.substr(0, 10));
      if (l.EndDate.substr(0, 10) != l.BeginDate.substr(0, 10)) dates += " .. " + Printable(l.EndDate.substr(0, 10));
    }
    t.rows.push_back({std::to_string(l.FileLabelId), name, std::to_string(l.FileCount), dates});
    for (const auto* child : children[l.FileLabelId]) walk(*child, depth + 1);
  };
  auto root = labels.find(0);
  if (root != labels.end()) walk(root->second, 0);
  // Labels whose parent is missing from the listing still show, at the top.
  for (const auto& [id, l] : labels) {
    if (!shown.count(id)) walk(l, 0);
  }
  c.Print(RenderTable(t, c.width, {0, 2}));
  return Done();
}

Outcome LabelAdd(const Context& c, const LabelAddArgs& a) {
  if (a.name.empty()) return Usage("a label needs a name");
  std::unique_ptr<Service> s;
  if (Outcome o = c.Connect(&s)) return o;
  std::map<int32_t, RPCService::FileLabel> labels;
  if (Outcome o = ListLabels(*s, &labels)) return o;
  RPCService::FileLabel parent;
  parent.FileLabelId = 0;
  if (!a.parent.empty()) {
    if (Outcome o = UserLabel(labels, a.parent, &parent)) return o;
  }
  for (const auto& [id, l] : labels) {
    if (IsUserLabel(id) && l.LabelName == a.name && l.FFileLabel == parent.FileLabelId) {
      return Refused("there is a label \"" + Printable(a.name) + "\" there already (id " + std::to_string(id) + ")");
    }
  }
  RPCService::FileLabel l;
  l.FFileLabel = parent.FileLabelId;
  l.LabelLevel = parent.FileLabelId == 0 ? 1 : parent.LabelLevel + 1;
  l.CreateMode = 1;
  l.LabelAttr = 1;
  l.LabelType = 1;
  l.LabelName = a.name;
  l.LabelDetail = a.detail;
  RPCService::Result_ r;
  std::optional<RPCService::Result_> got;
  if (auto e = s->rpc().AddFileLabel(l, &got)) return s->Failed("AddFileLabel", e);
  if (got) r = *got;
  if (Outcome o = CheckResult(*s, "AddFileLabel", r)) return o;
  PrintDone(c, r, "added label " + std::to_string(r.ID) + " \"" + Printable(a.name) + "\"\n");
  return Done();
}

Outcome LabelRename(const Context& c, const std::string& key, const std::string& name) {
  if (name.empty()) return Usage("a label needs a name");
  std::unique_ptr<Service> s;
  RPCService::FileLabel l;
  if (Outcome o = ConnectToLabel(c, key, &s, &l)) return o;
  const std::string old = l.LabelName;
  l.LabelName = name;
  l.ModifyTime = Now();
  std::optional<RPCService::Result_> got;
  if (auto e = s->rpc().UpateFileLabel(l, &got)) return s->Failed("UpateFileLabel", e);
  const RPCService::Result_ r = got.value_or(RPCService::Result_{});
  if (Outcome o = CheckResult(*s, "UpateFileLabel", r)) return o;
  PrintDone(c, r,
            "renamed label " + std::to_string(l.FileLabelId) + " \"" + Printable(old) + "\" to \"" + Printable(name) +
                "\"\n");
  return Done();
}

Outcome LabelDelete(const Context& c, const std::string& key) {
  std::unique_ptr<Service> s;
  RPCService::FileLabel l;
  if (Outcome o = ConnectToLabel(c, key, &s, &l)) return o;
  std::optional<RPCService::Result_> got;
  if (auto e = s->rpc().DeleteFileLabel(l.FileLabelId, &got)) return s->Failed("DeleteFileLabel", e);
  const RPCService::Result_ r = got.value_or(RPCService::Result_{});
  if (Outcome o = CheckResult(*s, "DeleteFileLabel", r)) return o;
  PrintDone(c, r,
            "deleted label " + std::to_string(l.FileLabelId) + " \"" + Printable(l.LabelName) +
                "\" (its files keep their other labels)\n");
  return Done();
}

Outcome Tag(const Context& c, const std::vector<std::string>& ids, const std::string& key, bool link) {
  if (ids.empty()) return Usage("name at least one file id");
  std::unique_ptr<Service> s;
  RPCService::FileLabel l;
  if (Outcome o = ConnectToLabel(c, key, &s, &l)) return o;
  std::vector<RPCService::FileInfo> files;
  if (Outcome o = LookUpFiles(*s, ids, &files)) return o;
  // A label is linked to a file through one of its details; unlinking takes
  // it off every detail of the file.
  std::map<int32_t, std::vector<int32_t>> details;
  if (!link) {
    std::map<int32_t, RPCService::FileDetail> all;
    if (auto e = s->rpc().GetFileDetails(&all)) return s->Failed("GetFileDetails", e);
    for (const auto& [id, d] : all) details[d.FileId].push_back(id);
  }
  const char* method = link ? "SaveFileLabelRelate" : "DeleteFileLabelRelate";
  size_t done = 0;
  std::string json = "[";
  for (const RPCService::FileInfo& f : files) {
    std::vector<int32_t> of = link ? std::vector<int32_t>{f.FileDetailId} : details[f.FileId];
    if (of.empty()) of.push_back(f.FileDetailId);
    for (int32_t detail : of) {
      std::optional<RPCService::Result_> got;
      auto e = link ? s->rpc().SaveFileLabelRelate(f.FileId, detail, l.FileLabelId, &got)
                    : s->rpc().DeleteFileLabelRelate(f.FileId, detail, l.FileLabelId, &got);
      if (e) return s->Failed(method, e);
      const RPCService::Result_ r = got.value_or(RPCService::Result_{});
      if (r.Result_ != 0) return s->Refusal(method, r.Result_, done, files.size());
    }
    ++done;
    if (json.size() > 1) json += ',';
    json += std::to_string(f.FileId);
  }
  if (c.json) {
    c.Print("{\"FileLabelId\":" + std::to_string(l.FileLabelId) + ",\"FileIds\":" + json + "]}\n");
  } else {
    c.Print(std::string(link ? "labelled " : "unlabelled ") + std::to_string(done) + (done == 1 ? " file " : " files ") +
            (link ? "with" : "from") + " \"" + Printable(l.LabelName) + "\" (" + std::to_string(l.FileLabelId) + ")\n");
  }
  return Done();
}

Outcome Note(const Context& c, const NoteArgs& a) {
  std::unique_ptr<Service> s;
  if (Outcome o = c.Connect(&s)) return o;
  std::vector<RPCService::FileInfo> files;
  if (Outcome o = LookUpFiles(*s, {a.id}, &files)) return o;
  const RPCService::FileInfo& f = files[0];
  std::optional<RPCService::FileDetail> got;
  if (auto e = s->rpc().GetFileOfDetailById(f.FileDetailId, &got)) return s->Failed("GetFileOfDetailById", e);
  RPCService::FileDetail d = got.value_or(RPCService::FileDetail{});
  if (a.setTitle || a.setText) {
    d.FileId = f.FileId;
    d.FileDetailId = f.FileDetailId;
    if (a.setTitle) d.Title = a.title;
    if (a.setText) d.FileDetail = a.text;
    int32_t saved = 0;
    if (auto e = s->rpc().SaveFileOfDetail(d, &saved)) return s->Failed("SaveFileOfDetail", e);
    if (saved == 0) return s->Refusal("SaveFileOfDetail", 100);
    d.FileId = f.FileId;
  }
  if (c.json) {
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
