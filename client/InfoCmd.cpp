// vlctl status, pair, settings and roots.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "Catalogue.h"
#include "CatalogueState.h"
#include "Commands.h"
#include "Inputs.h"
#include "Text.h"
#include "platform/qr/QrCode.h"
#include "util/pairlink.h"

namespace vlctl {

namespace {

// A nonzero State means an import is running, whatever the value. With State 0 the source path
// decides between the two idle forms, so both fields must come from the same reply.
std::string StateWords(const RPCService::FileLoadPrcInfo& p) {
  if (p.State != 0) {
    return "importing " + Printable(p.SrcRootPath) + ": " + std::to_string(p.ProcMediaFiles) + " of " +
           std::to_string(p.TotalMediaFiles) + " media files";
  }
  if (p.SrcRootPath.empty()) return "idle, no import since the service started";
  // Media files only: the import's summary counts the unknown ones beside them.
  return "idle; the last import (" + Printable(p.SrcRootPath) + ") handled " + std::to_string(p.ProcMediaFiles) +
         " of " + std::to_string(p.TotalMediaFiles) + " media files (unknown ones left out)";
}

// Writes `text` to `path` through a temporary file beside it, so that a
// failed write never leaves half a picture under the name.
Outcome WriteWhole(const std::string& path, const std::string& text) {
  // The temporary file sits in the target's own folder because rename cannot move a file across
  // file systems. The process id in the name keeps two vlctl runs writing the same picture apart.
  const std::string tmp = path + ".tmp-" + std::to_string(::getpid());
  // The "x" mode makes fopen fail when the temporary name already exists, so a file that is
  // already there is never overwritten.
  FILE* f = std::fopen(tmp.c_str(), "wbx");
  if (f == nullptr) return Refused("cannot write " + tmp + ": " + std::strerror(errno));
  const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  // fwrite may only have filled the stdio buffer, and a full disk can then show up first at
  // fclose. Both results count, and the file is closed even after a short write.
  const bool closed = std::fclose(f) == 0;
  // The tests short-circuit: rename runs only after a complete write and a good close, and then
  // replaces an older file of that name in one step.
  if (!ok || !closed || std::rename(tmp.c_str(), path.c_str()) != 0) {
    // Kept before std::remove, which may set errno itself and would hide the reason for the
    // message.
    const int err = errno;
    std::remove(tmp.c_str());
    return Refused("cannot write " + path + ": " + std::strerror(err));
  }
  return Done();
}

// Makes the path absolute, then checks it on the machine vlctl runs on. stat follows symbolic
// links, so a link to a folder passes. `out` is set even when the check fails, so callers use it
// only after a good outcome.
Outcome ExistingFolder(const char* option, const std::string& path, const std::string& cwd, std::string* out) {
  *out = AbsolutePath(path, cwd);
  struct stat st;
  if (::stat(out->c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return Usage(std::string(option) + ": no folder " + *out);
  return Done();
}

// "watching N folders" with its fallbacks and the last changes caught.
std::string WatchLines(const RPCService::WatchStatus& w, const std::vector<RPCService::WatchChange>& changes) {
  if (!w.On) return "watching:   off\n";
  std::string out = "watching:   " + Grouped(w.Folders) + (w.Folders == 1 ? " folder" : " folders") + " (" +
                    Grouped(w.Watches) + " of " + Grouped(w.Bound) + " watches)";
  if (w.Pending > 0) out += ", " + Grouped(w.Pending) + " changed files waiting";
  if (w.Waiting) out += ", waiting for the import";
  out += "\n";
  // Fallbacks holds one entry per line. For "a\nb" the loop cuts at 1 and then at the end, 3. A
  // newline at the very end adds no empty entry, since `from` then equals the size.
  size_t from = 0;
  while (from < w.Fallbacks.size()) {
    size_t end = w.Fallbacks.find('\n', from);
    if (end == std::string::npos) end = w.Fallbacks.size();
    out += "  fallback: " + Printable(w.Fallbacks.substr(from, end - from)) + "\n";
    from = end + 1;
  }
  // At most five changes are shown, in the order the service gave them; the JSON form of status
  // lists them all.
  const size_t shown = std::min<size_t>(changes.size(), 5);
  for (size_t i = 0; i < shown; ++i) {
    out += "  caught:   " + Printable(changes[i].When) + "  " + Printable(changes[i].Path) + ": " +
           Printable(changes[i].What) + "\n";
  }
  return out;
}

}  // namespace

// Gathers every answer before it prints anything, so a call that fails midway returns its error
// without half a report on standard output.
Outcome Status(const Context& c) {
  std::unique_ptr<Service> s;
  // An Outcome tests true when there is something to report, so this form passes a failure
  // straight up and falls through on success.
  if (Outcome o = c.Connect(&s)) return o;
  std::string version;
  if (auto e = s->rpc().GetServiceVersion(&version)) return s->Failed("GetServiceVersion", e);
  std::optional<RPCService::FileLoadPrcInfo> got;
  if (auto e = s->rpc().GetBatchFileLoadState(&got)) return s->Failed("GetBatchFileLoadState", e);
  // A reply without a value becomes a default record, so the code below needs no further checks
  // for a missing one.
  const RPCService::FileLoadPrcInfo p = got.value_or(RPCService::FileLoadPrcInfo{});
  std::optional<RPCService::AppConfig> conf;
  if (auto e = s->rpc().GetAppConfig(&conf)) return s->Failed("GetAppConfig", e);
  const RPCService::AppConfig cfg = conf.value_or(RPCService::AppConfig{});
  RPCService::CatalogueState catalogue;
  if (Outcome o = FetchCatalogueState(*s, &catalogue)) return o;
  std::vector<RPCService::RootPath> roots;
  int64_t kinds[5] = {0, 0, 0, 0, 0};  // photo, video, audio, unknown, in the recycle bin
  // While an import runs the counts are what it has catalogued so far; the
  // root paths come from one of the 33, which answers nothing meanwhile.
  const bool importing = p.State != 0;
  // Counts and roots are asked for only once the catalogue is ready. Until then `kinds` stays at
  // zero and `roots` empty, and both output forms test Ready again before they show them.
  if (catalogue.Ready) {
    if (!importing) {
      if (auto e = s->rpc().GetFileRootPaths(&roots)) return s->Failed("GetFileRootPaths", e);
    }
    std::optional<RPCService::CatalogueCounts> counts;
    if (auto e = s->rpc().GetCatalogueCounts(&counts)) return s->Failed("GetCatalogueCounts", e);
    const RPCService::CatalogueCounts k = counts.value_or(RPCService::CatalogueCounts{});
    kinds[0] = k.Photos;
    kinds[1] = k.Videos;
    kinds[2] = k.Audio;
    kinds[3] = k.Unknown;
    kinds[4] = k.Recycled;
  }
  // The watched folders: apart from the import, which knows nothing of them.
  std::optional<RPCService::WatchStatus> watchGot;
  if (auto e = s->rpc().GetWatchStatus(&watchGot)) return s->Failed("GetWatchStatus", e);
  const RPCService::WatchStatus watch = watchGot.value_or(RPCService::WatchStatus{});
  std::vector<RPCService::WatchChange> changes;
  // With watching off the list stays empty, and the JSON still carries "WatchChanges":[] so that
  // its readers find the key each time.
  if (watch.On) {
    if (auto e = s->rpc().GetWatchChanges(&changes)) return s->Failed("GetWatchChanges", e);
  }
  if (c.json) {
    std::string out = "{\"Address\":";
    AppendJsonString(&out, s->address());
    out += ",\"ServiceVersion\":";
    AppendJsonString(&out, version);
    out += ",\"FileLoadPrcInfo\":";
    AppendJson(&out, p);
    out += ",\"AppConfig\":";
    AppendJson(&out, cfg);
    out += ",\"CatalogueState\":";
    AppendJson(&out, catalogue);
    out += ",\"WatchStatus\":";
    AppendJson(&out, watch);
    out += ",\"WatchChanges\":[";
    for (size_t i = 0; i < changes.size(); ++i) {
      if (i) out += ',';
      AppendJson(&out, changes[i]);
    }
    out += "]";
    // The key is left out while the catalogue is not ready, so a reader can tell counts that are
    // not known from counts of zero.
    if (catalogue.Ready) {
      out += ",\"Counts\":{\"photo\":" + std::to_string(kinds[0]) + ",\"video\":" + std::to_string(kinds[1]) +
             ",\"audio\":" + std::to_string(kinds[2]) + ",\"unknown\":" + std::to_string(kinds[3]) +
             ",\"recycled\":" + std::to_string(kinds[4]) + "}";
    }
    // The same condition as for the fetch above: a missing key means the roots were not asked for,
    // an empty list means there are none.
    if (!importing && catalogue.Ready) {
      out += ",\"RootPaths\":[";
      for (size_t i = 0; i < roots.size(); ++i) {
        if (i) out += ',';
        AppendJson(&out, roots[i]);
      }
      out += "]";
    }
    out += "}\n";
    c.Print(out);
    return Done();
  }
  std::string out = "service:    " + Printable(version) + " at " + s->address() + "\n";
  out += "import:     " + StateWords(p) + "\n";
  if (!catalogue.Ready) {
    out += NotReadyLine(catalogue);
  } else {
    const std::string kindsText = Grouped(kinds[0]) + " photos, " + Grouped(kinds[1]) + " videos, " +
                                  Grouped(kinds[2]) + " audio, " + Grouped(kinds[3]) + " other; " +
                                  Grouped(kinds[4]) + " in the recycle bin";
    if (importing) {
      // The running total leaves out the recycle bin, which kindsText names separately: 10 photos,
      // 2 videos, 1 audio and 3 others give 16 so far, however many are recycled.
      out += "catalogue:  " + Grouped(kinds[0] + kinds[1] + kinds[2] + kinds[3]) + " so far, importing: " + kindsText +
             "\n";
    } else {
      out += "catalogue:  " + kindsText + "\n";
    }
  }
  out += "thumbnails: " + Printable(cfg.ThumbRootPath) + "\n";
  out += "uploads:    " + Printable(cfg.UploadPath) + "\n";
  out += WatchLines(watch, changes);
  if (!importing && catalogue.Ready) {
    if (roots.empty()) out += "roots:      none\n";
    for (size_t i = 0; i < roots.size(); ++i) {
      // The first root carries the label and later ones the same twelve columns of blanks, so that
      // the ids line up.
      out += std::string(i == 0 ? "roots:      " : "            ") + std::to_string(roots[i].FileLoadPathId) + "  " +
             Printable(roots[i].RFilePath) + "  (thumbnails " + Printable(roots[i].RThumbnailPath) + ")\n";
    }
  }
  c.Print(out);
  return Done();
}

namespace {

// The links that open the phone's page with the new code, one QR code each,
// the address on the default route first.
Outcome PairBrowser(const Context& c, const PairArgs& a, const std::string& text) {
  const std::vector<std::string> links = util::BrowserPairingLinks(text);
  if (links.empty()) return Refused("the computer has no IPv4 address that a phone could reach");
  // All links are encoded before a file is written or a line printed, so one that cannot be drawn
  // leaves no partial output. codes[i] belongs to links[i] throughout.
  std::vector<platform::qr::QrMatrix> codes(links.size());
  for (size_t i = 0; i < links.size(); ++i) {
    if (Error err = platform::qr::Encode(links[i], &codes[i])) return Refused("cannot draw the link: " + err.message());
  }
  // The picture holds the first link's code only. The check for an empty list above guarantees
  // that codes[0] exists.
  if (!a.svg.empty()) {
    if (Outcome o = WriteWhole(AbsolutePath(a.svg, c.cwd), platform::qr::RenderSvg(codes[0]))) return o;
  }
  if (c.json) {
    std::string out = "{\"AppLoginInfo\":";
    AppendJsonString(&out, text);
    out += ",\"BrowserLinks\":[";
    for (size_t i = 0; i < links.size(); ++i) {
      if (i > 0) out += ",";
      AppendJsonString(&out, links[i]);
    }
    out += "]";
    // Svg appears only when a picture was asked for, and gives the absolute path that was written,
    // not the text the user typed.
    if (!a.svg.empty()) {
      out += ",\"Svg\":";
      AppendJsonString(&out, AbsolutePath(a.svg, c.cwd));
    }
    out += "}\n";
    c.Print(out);
    return Done();
  }
  for (size_t i = 0; i < links.size(); ++i) {
    c.Print(platform::qr::RenderHalfBlocks(codes[i], c.outTerminal));
    c.Print(Printable(links[i]) + "\n");
  }
  c.Print(std::string("Scan ") + (links.size() > 1 ? "a code (the first one is on the default route)" : "the code") +
          " with the phone's camera: it opens the pairing page in the phone's browser, no app needed. "
          "The code holds until the next vlctl pair.\n");
  if (a.text) c.Print(Printable(text) + "\n");
  if (!a.svg.empty()) c.Print("wrote " + Printable(AbsolutePath(a.svg, c.cwd)) + "\n");
  return Done();
}

}  // namespace

// Fetches the pairing text once and draws it as it is, or with the browser option hands it on to
// be turned into links. The picture file, the JSON and the terminal code all come from that one
// text.
Outcome Pair(const Context& c, const PairArgs& a) {
  std::unique_ptr<Service> s;
  if (Outcome o = c.Connect(&s)) return o;
  std::string text;
  if (auto e = s->rpc().GetAppLoginInfo(&text)) return s->Failed("GetAppLoginInfo", e);
  if (a.browser) return PairBrowser(c, a, text);
  platform::qr::QrMatrix m;
  if (Error err = platform::qr::Encode(text, &m)) return Refused("cannot draw the pairing code: " + err.message());
  // Written before anything goes to standard output, so a file that cannot be written ends the
  // command with an error and no code on the screen.
  if (!a.svg.empty()) {
    if (Outcome o = WriteWhole(AbsolutePath(a.svg, c.cwd), platform::qr::RenderSvg(m))) return o;
  }
  if (c.json) {
    std::string out = "{\"AppLoginInfo\":";
    AppendJsonString(&out, text);
    if (!a.svg.empty()) {
      out += ",\"Svg\":";
      AppendJsonString(&out, AbsolutePath(a.svg, c.cwd));
    }
    out += "}\n";
    c.Print(out);
    return Done();
  }
  c.Print(platform::qr::RenderHalfBlocks(m, c.colour));
  c.Print("Scan the code with the phone app to pair it; the code holds until the next vlctl pair.\n");
  if (a.text) c.Print(Printable(text) + "\n");
  if (!a.svg.empty()) c.Print("wrote " + Printable(AbsolutePath(a.svg, c.cwd)) + "\n");
  return Done();
}

// Shows the two folders, after changing them if asked. The folders are checked before connecting,
// so a mistyped path fails without a call to the service.
Outcome Settings(const Context& c, const SettingsArgs& a) {
  std::string thumbs, uploads;
  if (!a.thumbs.empty()) {
    if (Outcome o = ExistingFolder("--thumbs", a.thumbs, c.cwd, &thumbs)) return o;
  }
  if (!a.uploads.empty()) {
    if (Outcome o = ExistingFolder("--uploads", a.uploads, c.cwd, &uploads)) return o;
  }
  std::unique_ptr<Service> s;
  if (Outcome o = c.Connect(&s)) return o;
  std::optional<RPCService::AppConfig> got;
  if (auto e = s->rpc().GetAppConfig(&got)) return s->Failed("GetAppConfig", e);
  // The update sends the whole record back, so it starts from the current one. With only --thumbs
  // given, UploadPath returns as it was read; starting from an empty record would blank it.
  RPCService::AppConfig cfg = got.value_or(RPCService::AppConfig{});
  if (!thumbs.empty() || !uploads.empty()) {
    // Only a change needs the import to be over; plain reading works while one runs.
    if (Outcome o = s->NotImporting()) return o;
    if (!thumbs.empty()) cfg.ThumbRootPath = thumbs;
    if (!uploads.empty()) cfg.UploadPath = uploads;
    std::optional<RPCService::Result_> r;
    if (auto e = s->rpc().UpdateAppConfig(cfg, &r)) return s->Failed("UpdateAppConfig", e);
    // A missing result counts as success here; only a nonzero code is a refusal.
    if (r && r->Result_ != 0) return s->Refusal("UpdateAppConfig", r->Result_);
  }
  if (c.json) {
    std::string out;
    AppendJson(&out, cfg);
    c.Print(out + "\n");
  } else {
    c.Print("thumbnails: " + Printable(cfg.ThumbRootPath) + "\nuploads:    " + Printable(cfg.UploadPath) + "\n");
  }
  return Done();
}

// Lists the root paths, after changing one if asked. The arguments are checked before connecting,
// and the list fetched for the change is also the one printed.
Outcome Roots(const Context& c, const RootsArgs& a) {
  int32_t id = 0;
  std::string path, thumbs;
  if (a.set) {
    if (Outcome o = ParseId(a.id, &id)) return o;
    if (a.path.empty()) return Usage("roots set wants --path");
    if (Outcome o = ExistingFolder("--path", a.path, c.cwd, &path)) return o;
    // Unlike --path, the thumbnail folder is only made absolute and need not exist yet.
    if (!a.thumbs.empty()) thumbs = AbsolutePath(a.thumbs, c.cwd);
  }
  std::unique_ptr<Service> s;
  if (Outcome o = c.Connect(&s)) return o;
  // Needed for the plain list too, because the root paths cannot be read while an import runs.
  if (Outcome o = s->NotImporting()) return o;
  std::vector<RPCService::RootPath> roots;
  if (auto e = s->rpc().GetFileRootPaths(&roots)) return s->Failed("GetFileRootPaths", e);
  if (a.set) {
    // Points into `roots`, so the vector must not grow or shrink until the last use of `found`
    // below.
    RPCService::RootPath* found = nullptr;
    for (auto& r : roots) {
      if (r.FileLoadPathId == id) found = &r;
    }
    if (found == nullptr) return Refused("no root path " + std::to_string(id));
    // Without --thumbs the root keeps its present thumbnail folder, since the call takes both
    // paths.
    if (thumbs.empty()) thumbs = found->RThumbnailPath;
    std::optional<RPCService::Result_> r;
    if (auto e = s->rpc().UpdateFileRootPath(id, path, thumbs, &r)) return s->Failed("UpdateFileRootPath", e);
    if (r && r->Result_ != 0) return s->Refusal("UpdateFileRootPath", r->Result_);
    // Brings the local copy up to date after the service accepted the change, so the output shows
    // it without a second fetch.
    found->RFilePath = path;
    found->RThumbnailPath = thumbs;
  }
  if (c.json) {
    std::string out = "[";
    for (size_t i = 0; i < roots.size(); ++i) {
      // One record per line: two records give "[", a line each with a comma between them, then
      // "]". An empty list comes out as "[]" on a single line.
      out += i ? ",\n" : "\n";
      AppendJson(&out, roots[i]);
    }
    out += roots.empty() ? "]\n" : "\n]\n";
    c.Print(out);
    return Done();
  }
  Table t;
  t.header = {"ID", "FOLDER", "THUMBNAILS", "REGISTERED"};
  // Column indexes count from zero, so these are FOLDER and THUMBNAILS, the two that hold long
  // paths.
  t.shrinkable = {1, 2};
  for (const auto& r : roots) {
    t.rows.push_back({std::to_string(r.FileLoadPathId), Printable(r.RFilePath), Printable(r.RThumbnailPath),
                      Printable(r.ImportTime)});
  }
  c.Print(RenderTable(t, c.width, {0}));
  return Done();
}

}  // namespace vlctl
