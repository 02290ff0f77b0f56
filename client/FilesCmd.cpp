// vlctl files, show and search.
#include <algorithm>
#include <set>

#include "Catalogue.h"
#include "Commands.h"
#include "Inputs.h"
#include "JsonListWriter.h"
#include "Text.h"
#include "util/wordfold.h"

namespace vlctl {

namespace {

// The listing's columns for a terminal of `width` columns (0: no terminal,
// every column): narrow ones leave out the path, then the kind and the time
// of day, so that no row wraps.
Table FileTable(size_t width) {
  // Widths 1 to 59 get four columns, 60 to 99 five, and the rest, 0 included, six. `shrinkable`
  // holds column indexes, so it must change together with the header it belongs to.
  Table t;
  if (width > 0 && width < 60) {
    t.header = {"ID", "DATE", "SIZE", "NAME"};
    t.shrinkable = {3};
  } else if (width > 0 && width < 100) {
    t.header = {"ID", "DATE", "KIND", "SIZE", "NAME"};
    t.shrinkable = {4};
  } else {
    t.header = {"ID", "DATE", "KIND", "SIZE", "NAME", "PATH"};
    t.shrinkable = {5, 4};
  }
  return t;
}

// Reads the layout from the number of header columns, so the cells must be pushed in the order
// FileTable names them. With four columns the time is cut to its first ten characters, "2020-01-01
// 00:00:00" becoming "2020-01-01"; the kind needs at least five columns and the path six.
void AddRow(Table* t, const RPCService::FileInfo& f) {
  const size_t cols = t->header.size();
  std::vector<std::string> row = {std::to_string(f.FileId),
                                  Printable(cols == 4 ? f.CreateTime.substr(0, 10) : f.CreateTime)};
  if (cols > 4) row.push_back(KindName(f.FileAttr));
  row.push_back(HumanSize(f.FileSize));
  row.push_back(Printable(f.FileName));
  if (cols > 5) row.push_back(Printable(f.FilePath));
  t->rows.push_back(std::move(row));
}

// `what` brings its own leading space, or is empty: 1 with " in the recycle bin" gives "1 file in
// the recycle bin".
std::string Footer(size_t n, const char* what) {
  return std::to_string(n) + (n == 1 ? " file" : " files") + what + "\n";
}

// The query of `files` and `search`: the labels by the shared rules, the
// month as a term, the bounds, the order and the limit.
Outcome BuildQuery(Service& s, const ListArgs& a, RPCService::FileQuery* q) {
  // The arguments are checked before the labels are loaded, so a wrong one costs no further call
  // to the service.
  if (!a.month.empty() && !IsMonth(a.month)) return Usage("--month wants YYYY-MM, not \"" + a.month + "\"");
  if (!a.from.empty() && !IsDate(a.from)) return Usage("--from wants a date YYYY-MM-DD, not \"" + a.from + "\"");
  if (!a.to.empty() && !IsDate(a.to)) return Usage("--to wants a date YYYY-MM-DD, not \"" + a.to + "\"");
  // Comparing the texts compares the days, because both have passed IsDate and YYYY-MM-DD puts the
  // year first. The same day in both bounds is allowed.
  if (!a.from.empty() && !a.to.empty() && a.from > a.to) return Usage("--from " + a.from + " is after --to " + a.to);
  static const std::set<std::string> kSorts = {"date", "oldest", "id", "name", "size"};
  if (!kSorts.count(a.sort)) return Usage("--sort is date, oldest, id, name or size, not \"" + a.sort + "\"");
  if (a.limit < 0) return Usage("--limit is 0 (all) or more");
  std::vector<std::string> terms;
  if (!a.month.empty()) terms.push_back(a.month);
  // Loading the book takes two calls to the service, so a query without labels skips it. One book
  // serves all the labels given.
  if (!a.labels.empty()) {
    LabelBook book;
    if (Outcome o = LoadLabels(s, &book)) return o;
    for (const std::string& key : a.labels) {
      util::LabelKey k;
      if (Outcome o = book.Find(key, &k)) return o;
      terms.push_back(TermOf(k));
    }
  }
  // The month comes first, then the labels in the order given: month 2022-07 and label 5 become
  // "2022-07,5". The loop appends to Terms, so the query must come in with it empty.
  for (const std::string& t : terms) q->Terms += (q->Terms.empty() ? "" : ",") + t;
  q->AnyLabel = a.any ? 1 : 0;
  q->From = a.from;
  q->To = a.to;
  q->Text = a.text;
  q->Recycled = a.trash ? 1 : 0;
  q->Sort = a.sort;
  q->Limit = a.limit;
  return Done();
}

// Shared by `files` and `search`: connects, builds the query, fetches the records in one call and
// writes them as JSON or as a table. `what` ends the table's footer and has no part in the query
// or the JSON.
Outcome List(const Context& c, const ListArgs& a, const std::string& what) {
  std::unique_ptr<Service> s;
  if (Outcome o = c.Connect(&s)) return o;
  RPCService::FileQuery q;
  if (Outcome o = BuildQuery(*s, a, &q)) return o;
  std::vector<RPCService::FileInfo> found;
  if (auto e = s->rpc().ListFiles(q, &found)) return s->Failed("ListFiles", e);
  if (c.json) {
    // Record by record, each freed once written, so the whole document is never held.
    std::string out = "[";
    for (size_t i = 0; i < found.size(); ++i) {
      out += i ? ",\n" : "\n";
      AppendJson(&out, found[i]);
      found[i] = RPCService::FileInfo();
      // Output is written whenever more than 65,536 bytes have gathered; what remains goes out
      // with the closing bracket after the loop.
      if (out.size() > (1 << 16)) {
        c.Print(out);
        out.clear();
      }
    }
    // The records were emptied but not removed, so found.empty() still tells whether the service
    // found no file. An empty list prints as "[]" on one line.
    out += found.empty() ? "]\n" : "\n]\n";
    c.Print(out);
    return Done();
  }
  Table t = FileTable(c.width);
  t.rows.reserve(found.size());
  for (const auto& f : found) AddRow(&t, f);
  // The indexes given are those of ID and SIZE: SIZE is column 2 in the four-column layout, which
  // has no KIND, and column 3 in the others.
  std::string text = RenderTable(t, c.width, {0, t.header.size() == 4 ? size_t{2} : size_t{3}});
  text += Footer(found.size(), what.c_str());
  // A list as long as the limit may be cut or may happen to be complete, and the reply does not
  // tell which, so the hint appears in both cases.
  if (a.limit > 0 && found.size() == static_cast<size_t>(a.limit)) {
    text += "(the first " + std::to_string(a.limit) + "; --limit 0 lists all)\n";
  }
  c.Page(text);
  return Done();
}

// The rows of what the camera recorded; a text the file does not record
// gives no row. Every value is printable (the file's own texts may hold
// control characters).
template <typename Row>
void AddMetadataRows(const RPCService::FileMetadata& m, Row& row) {
  // A failed read leaves one row with the reason, and none of the other fields is looked at.
  if (m.Result != 0) {
    row("camera details", m.Error.empty() ? std::string("not read") : "not read: " + m.Error);
    return;
  }
  std::string camera = m.Make;
  // The space goes in only when there is a make: "A" and "B" give "A B", while a model alone gives
  // "B".
  if (!m.Model.empty()) camera += (camera.empty() ? "" : " ") + m.Model;
  const std::pair<const char*, const std::string*> texts[] = {
      {"camera", &camera},           {"lens", &m.Lens},          {"exposure", &m.ExposureTime},
      {"aperture", &m.Aperture},     {"iso", &m.ISO},            {"focal length", &m.FocalLength},
      {"length", &m.Length},         {"pixels", &m.PixelSize},   {"orientation", &m.OrientationText},
  };
  for (const auto& [name, value] : texts) {
    if (!value->empty()) row(name, *value);
  }
  if (m.HasPlace) {
    row("place", m.Place);
    row("map", m.PlaceLink);
  }
}

// The findings of CheckFiles: one line a missing or stale file, one a root
// that is not mounted, and a count of each.
Outcome Missing(const Context& c, bool stale) {
  // Works apart from List, with its own call and its own record type; the flag sent asks the
  // service to look for changed content too.
  std::unique_ptr<Service> s;
  if (Outcome o = c.Connect(&s)) return o;
  std::vector<RPCService::FileCheckItem> items;
  if (auto e = s->rpc().CheckFiles(stale ? 1 : 0, &items)) return s->Failed("CheckFiles", e);
  if (c.json) {
    std::string out = "[";
    for (size_t i = 0; i < items.size(); ++i) {
      out += i ? ",\n" : "\n";
      AppendJson(&out, items[i]);
    }
    out += items.empty() ? "]\n" : "\n]\n";
    c.Print(out);
    return Done();
  }
  std::string text;
  int64_t missing = 0, changed = 0;
  for (const RPCService::FileCheckItem& i : items) {
    if (i.Kind == 1) {
      text += std::to_string(i.FileId) + "  not found at " + Printable(i.Path) + "\n";
      ++missing;
    } else if (i.Kind == 2) {
      text += std::to_string(i.FileId) + "  other content at " + Printable(i.Path) + "\n";
      ++changed;
    }
  }
  // A second pass puts the roots that are not mounted after the single files. Their files are
  // reported in these lines and are not added to the missing count below.
  for (const RPCService::FileCheckItem& i : items) {
    if (i.Kind == 3)
      text += "not mounted: " + std::to_string(i.Files) + (i.Files == 1 ? " file" : " files") + " below " +
              Printable(i.Path) + "\n";
  }
  text += std::to_string(missing) + (missing == 1 ? " file" : " files") + " missing";
  if (stale) text += ", " + std::to_string(changed) + (changed == 1 ? " file" : " files") + " with other content";
  text += " (nothing was deleted)\n";
  c.Page(text);
  return Done();
}

}  // namespace

// With `missing` set, the month, labels, sort and limit are not used, because List is not reached.
Outcome Files(const Context& c, const ListArgs& a) {
  if (a.stale && !a.missing) return Usage("--stale goes with --missing");
  if (a.missing) return Missing(c, a.stale);
  return List(c, a, a.trash ? " in the recycle bin" : "");
}

// Gathers the record, its labels, its texts and the camera's details before writing anything, so a
// call that fails leaves no half-written record on standard output.
Outcome Show(const Context& c, const std::string& id) {
  std::unique_ptr<Service> s;
  if (Outcome o = c.Connect(&s)) return o;
  std::vector<RPCService::FileInfo> files;
  if (Outcome o = LookUpFiles(*s, {id}, &files)) return o;
  // The first element exists: LookUpFiles has refused already if the one id given has no record.
  const RPCService::FileInfo& f = files[0];
  std::vector<RPCService::FileLabel> labels;
  if (auto e = s->rpc().GetLinkedLabels(f.FileId, &labels)) return s->Failed("GetLinkedLabels", e);
  std::optional<RPCService::FileDetail> detail;
  if (auto e = s->rpc().GetFileText(f.FileId, &detail)) return s->Failed("GetFileText", e);
  // A file without stored texts gets an empty detail, so that both the JSON and the table below
  // can read it without a check; the metadata is treated alike.
  if (!detail) detail.emplace();
  // What the camera recorded, read from the file now.
  std::optional<RPCService::FileMetadata> meta;
  if (auto e = s->rpc().GetFileMetadata(f.FileId, &meta)) return s->Failed("GetFileMetadata", e);
  if (!meta) meta.emplace();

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
    out += "],\"FileMetadata\":";
    AppendJson(&out, *meta);
    out += "}\n";
    c.Print(out);
    return Done();
  }
  Table t;
  t.header = {"FIELD", "VALUE"};
  t.shrinkable = {1};
  // Values pass through Printable here, which AddMetadataRows relies on when it hands over texts
  // read from the file.
  auto row = [&](const char* k, const std::string& v) { t.rows.push_back({k, Printable(v)}); };
  row("id", std::to_string(f.FileId));
  row("name", f.FileName);
  row("kind", KindName(f.FileAttr));
  row("size", HumanSize(f.FileSize) + " (" + std::to_string(f.FileSize) + " bytes)");
  row("created", f.CreateTime);
  if (!meta->DateSource.empty()) row("date from", meta->DateSource);
  row("modified", f.ModifyTime);
  row("imported", f.ImportTime);
  row("source", f.FileSource == 1 ? "phone" : "import");
  row("state", f.FileState == 2 ? "in the recycle bin" : "catalogued");
  row("md5", f.FileMD5);
  row("path", f.FilePath);
  // The metadata read is the service's look at the file.
  if (meta->Result != 0 && meta->Missing != 0) row("file", meta->Error);
  row("thumbnail", ThumbnailShown(f));
  // Zero in both fields is taken as no location. The values are millionths of a degree: 48856600
  // is shown as 48.856600.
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
    // A label a person made has no English name and reads "Family [5]"; a system label carries the
    // English name in parentheses before its id.
    names += (names.empty() ? "" : ", ") + l.LabelName + (en.empty() ? "" : " (" + en + ")") + " [" +
             std::to_string(l.FileLabelId) + "]";
  }
  row("labels", names.empty() ? "none" : names);
  AddMetadataRows(*meta, row);
  // Two blank cells replace the column names, and the line they are rendered to is cut off below
  // by starting after the first newline.
  t.header.clear();
  t.header = {"", ""};
  std::string text = RenderTable(t, c.width);
  c.Print(text.substr(text.find('\n') + 1));  // no header row for a record
  return Done();
}

// Without a text both days are required; with one, either or both may be left out. The dates
// themselves are checked later, in BuildQuery.
Outcome Search(const Context& c, const ListArgs& a) {
  if (a.text.empty()) {
    if (a.from.empty() || a.to.empty()) return Usage("search needs --text, or --from and --to");
    return List(c, a, " from " + a.from + " to " + a.to);
  }
  std::string refused;
  // The words are split here just to refuse a bad text before connecting. The query carries the
  // text as typed, not this list.
  const std::vector<std::string> words = util::SearchWords(a.text, &refused);
  if (!refused.empty()) return Usage("--text: " + refused);
  if (words.empty()) return Usage("--text needs a word");
  // Builds the footer's ending: the text "ete paris" with a first day gives ' with "ete paris"
  // from 2019-06-01' after the count of files.
  std::string what = " with \"" + Printable(a.text) + "\"";
  if (!a.from.empty()) what += " from " + a.from;
  if (!a.to.empty()) what += " to " + a.to;
  return List(c, a, what);
}

}  // namespace vlctl
