// vlctl files, show and search.
#include <algorithm>
#include <set>

#include "Catalogue.h"
#include "Commands.h"
#include "Inputs.h"
#include "JsonListWriter.h"
#include "Text.h"

namespace vlctl {

namespace {

Table FileTable() {
  Table t;
  t.header = {"ID", "DATE", "KIND", "SIZE", "NAME", "PATH"};
  t.shrinkable = {5, 4};
  return t;
}

void AddRow(Table* t, const RPCService::FileInfo& f) {
  t->rows.push_back({std::to_string(f.FileId), Printable(f.CreateTime), KindName(f.FileAttr), HumanSize(f.FileSize),
                     Printable(f.FileName), Printable(f.FilePath)});
}

std::string Footer(size_t n, const char* what) {
  return std::to_string(n) + (n == 1 ? " file" : " files") + what + "\n";
}

}  // namespace

Outcome Files(const Context& c, const FilesArgs& a) {
  if (!a.month.empty() && !IsMonth(a.month)) return Usage("--month wants YYYY-MM, not \"" + a.month + "\"");
  if (!a.from.empty() && !IsDate(a.from)) return Usage("--from wants a date YYYY-MM-DD, not \"" + a.from + "\"");
  if (!a.to.empty() && !IsDate(a.to)) return Usage("--to wants a date YYYY-MM-DD, not \"" + a.to + "\"");
  if (!a.from.empty() && !a.to.empty() && a.from > a.to) return Usage("--from " + a.from + " is after --to " + a.to);
  std::unique_ptr<Service> s;
  if (Outcome o = c.Connect(&s)) return o;
  if (Outcome o = s->NotImporting()) return o;

  bool byLabel = !a.label.empty();
  std::set<int32_t> inLabel;
  if (byLabel) {
    std::map<int32_t, RPCService::FileLabel> labels;
    if (Outcome o = ListLabels(*s, &labels)) return o;
    RPCService::FileLabel l;
    if (Outcome o = FindLabel(labels, a.label, &l)) return o;
    std::vector<int32_t> ids;
    if (auto e = s->rpc().GetLabelOfFileIds(l.FileLabelId, l.FFileLabel, l.LabelName, l.LabelType, &ids)) {
      return s->Failed("GetLabelOfFileIds", e);
    }
    inLabel.insert(ids.begin(), ids.end());
  }
  const std::string from = a.from.empty() ? "" : a.from + " 00:00:00";
  const std::string to = a.to.empty() ? "" : a.to + " 23:59:59";
  auto wanted = [&](const RPCService::FileInfo& f) {
    if ((f.FileState == 2) != a.trash) return false;
    if (!a.month.empty() && f.CreateTime.compare(0, 7, a.month) != 0) return false;
    if (!from.empty() && f.CreateTime < from) return false;
    if (!to.empty() && f.CreateTime > to) return false;
    return !byLabel || inLabel.count(f.FileId) > 0;
  };

  Table table = FileTable();
  size_t listed = 0;
  if (c.json) {
    // The JSON is written on a thread of its own while the reply is read.
    JsonListWriter writer;
    auto each = [&](int32_t, RPCService::FileInfo&& f) {
      if (wanted(f)) writer.Add(f);
      return Error();
    };
    platform::thrift::TError e = s->rpc().GetFileInfos(each);
    // Whatever was read is written, and on a failure the line says the list is cut short.
    (void)writer.Finish();
    return e ? s->Failed("GetFileInfos", e) : Done();
  }
  auto each = [&](int32_t, RPCService::FileInfo&& f) {
    if (wanted(f)) {
      ++listed;
      AddRow(&table, f);
    }
    return Error();
  };
  if (auto e = s->rpc().GetFileInfos(each)) return s->Failed("GetFileInfos", e);
  c.Print(RenderTable(table, c.width, {0, 3}));
  c.Print(Footer(listed, a.trash ? " in the recycle bin" : ""));
  return Done();
}

Outcome Show(const Context& c, const std::string& id) {
  std::unique_ptr<Service> s;
  if (Outcome o = c.Connect(&s)) return o;
  std::vector<RPCService::FileInfo> files;
  if (Outcome o = LookUpFiles(*s, {id}, &files)) return o;
  const RPCService::FileInfo& f = files[0];
  std::vector<RPCService::FileLabel> labels;
  if (auto e = s->rpc().GetFileOfLabels(f.FileId, &labels)) return s->Failed("GetFileOfLabels", e);
  std::optional<RPCService::FileDetail> detail;
  if (auto e = s->rpc().GetFileOfDetailById(f.FileDetailId, &detail)) return s->Failed("GetFileOfDetailById", e);
  if (!detail) detail.emplace();

  if (c.json) {
    std::string out = "{\"FileInfo\":";
    AppendJson(&out, f);
    out += ",\"FileDetail\":";
    AppendJson(&out, *detail);
    out += ",\"Labels\":[";
    for (size_t i = 0; i < labels.size(); ++i) {
      if (i) out += ',';
      AppendJson(&out, labels[i]);
    }
    out += "]}\n";
    c.Print(out);
    return Done();
  }
  Table t;
  t.header = {"FIELD", "VALUE"};
  t.shrinkable = {1};
  auto row = [&](const char* k, const std::string& v) { t.rows.push_back({k, Printable(v)}); };
  row("id", std::to_string(f.FileId));
  row("name", f.FileName);
  row("kind", KindName(f.FileAttr));
  row("size", HumanSize(f.FileSize) + " (" + std::to_string(f.FileSize) + " bytes)");
  row("created", f.CreateTime);
  row("modified", f.ModifyTime);
  row("imported", f.ImportTime);
  row("source", f.FileSource == 1 ? "phone" : "import");
  row("state", f.FileState == 2 ? "in the recycle bin" : "catalogued");
  row("md5", f.FileMD5);
  row("path", f.FilePath);
  row("thumbnail", f.ThumbnailPath);
  if (f.Lat != 0 || f.Long != 0) {
    char where[64];
    std::snprintf(where, sizeof where, "%.6f, %.6f", f.Lat / 1e6, f.Long / 1e6);
    row("location", where);
  }
  row("title", detail->Title);
  row("note", detail->FileDetail);
  std::string names;
  for (const auto& l : labels) {
    std::string en = EnglishName(l);
    names += (names.empty() ? "" : ", ") + l.LabelName + (en.empty() ? "" : " (" + en + ")") + " [" +
             std::to_string(l.FileLabelId) + "]";
  }
  row("labels", names.empty() ? "none" : names);
  t.header.clear();
  t.header = {"", ""};
  std::string text = RenderTable(t, c.width);
  c.Print(text.substr(text.find('\n') + 1));  // no header row for a record
  return Done();
}

Outcome Search(const Context& c, const SearchArgs& a) {
  std::string begin, end;
  if (Outcome o = SearchBounds(a.from, a.to, &begin, &end)) return o;
  std::unique_ptr<Service> s;
  if (Outcome o = c.Connect(&s)) return o;
  std::vector<int32_t> labelIds;
  if (!a.labels.empty()) {
    std::map<int32_t, RPCService::FileLabel> labels;
    if (Outcome o = ListLabels(*s, &labels)) return o;
    for (const std::string& key : a.labels) {
      RPCService::FileLabel l;
      if (Outcome o = FindLabel(labels, key, &l)) return o;
      labelIds.push_back(l.FileLabelId);
    }
  } else if (Outcome o = s->NotImporting()) {
    return o;
  }
  std::vector<int32_t> ids;
  if (auto e = s->rpc().SearchFiles(begin, end, labelIds, &ids)) return s->Failed("SearchFiles", e);
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  std::vector<RPCService::FileInfo> found;
  for (int32_t id : ids) {
    std::optional<RPCService::FileInfo> f;
    if (auto e = s->rpc().GetFileInfoByFileId(id, &f)) return s->Failed("GetFileInfoByFileId", e);
    if (f) found.push_back(std::move(*f));
  }
  if (Outcome o = FillKinds(*s, &found)) return o;
  std::sort(found.begin(), found.end(), [](const auto& x, const auto& y) {
    return x.CreateTime != y.CreateTime ? x.CreateTime < y.CreateTime : x.FileId < y.FileId;
  });
  if (c.json) {
    std::string out = "[";
    for (size_t i = 0; i < found.size(); ++i) {
      out += i ? ",\n" : "\n";
      AppendJson(&out, found[i]);
    }
    out += found.empty() ? "]\n" : "\n]\n";
    c.Print(out);
    return Done();
  }
  Table t = FileTable();
  for (const auto& f : found) AddRow(&t, f);
  c.Print(RenderTable(t, c.width, {0, 3}));
  c.Print(Footer(found.size(), (" from " + a.from + " to " + a.to).c_str()));
  return Done();
}

}  // namespace vlctl
