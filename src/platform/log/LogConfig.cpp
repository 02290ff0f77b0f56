/*
 * Turns the filter elements of an XML configuration into log filters, opening their files and
 * sockets along the way. LoadLogConfiguration reads and parses the file, then hands each filter
 * element in document order to one Loader, which picks a writer by type and gathers filters and
 * messages in the shared result. The first unusable filter ends the load, and ok is set only after
 * the last one passes. ConfigureLoggingOrExit removes the current filters first, prints the
 * messages, then installs the new filters or ends the process.
 */
#include "platform/log/LogConfig.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <pugixml.hpp>

#include "platform/fs/FileSystem.h"
#include "platform/fs/Path.h"
#include "platform/log/ConsoleLogWriter.h"
#include "platform/log/FileLogWriter.h"
#include "platform/log/LogFormat.h"
#include "platform/log/SocketLogWriter.h"
#include "platform/process/Exit.h"

namespace vlog {

namespace {

const char* const kPrefix = "LoadConfiguration: ";

// Strips blanks and line ends from both ends, so " 10 \r\n" gives "10". Tabs are not in the set
// and stay, as do blanks inside the value. A value of nothing but these characters gives an empty
// string.
std::string TrimValue(const std::string& s) {
  const char* ws = " \r\n";
  size_t b = s.find_first_not_of(ws);
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(ws);
  return s.substr(b, e - b + 1);
}

struct Property {
  std::string name;
  std::string value;
};

// Reads the whole file; on failure `messages` gets the reason and false.
bool ReadConfig(const std::string& path, std::string* data, std::string* messages) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *messages += std::string(kPrefix) + "Error: Could not open " + DoubleQuoted(path) + " for reading: " +
                 std::strerror(errno) + "\n";
    return false;
  }
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Saved before close, which may overwrite errno.
      int e = errno;
      ::close(fd);
      *messages += std::string(kPrefix) + "Error: Could not read " + DoubleQuoted(path) + ": " + std::strerror(e) + "\n";
      return false;
    }
    if (n == 0) break;
    data->append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return true;
}

// Lives for one load. Its methods add to the result as they go, so messages and filters gathered
// before a failure remain there for the caller.
class Loader {
 public:
  Loader(const std::string& path, const std::string& exe_folder, LogConfigResult* out)
      : path_(path), exe_folder_(exe_folder), out_(out) {}

  // One filter; false when the configuration cannot be used.
  bool Filter(const pugi::xml_node& node);

 private:
  // Only records the text; whether loading stops is decided by the caller's return value.
  void ReportError(const std::string& text) { out_->messages += std::string(kPrefix) + "Error: " + text + "\n"; }
  void Warn(const std::string& text) { out_->messages += std::string(kPrefix) + "Warning: " + text + "\n"; }
  void UnknownProperty(const std::string& name, const char* kind) {
    Warn("Unknown property \"" + name + "\" for " + kind + " filter in " + path_);
  }
  void MissingProperty(const char* name, const char* kind) {
    ReportError(std::string("Required property \"") + name + "\" for " + kind + " filter missing in " + path_);
  }

  // Each returns false on an error; `writer` stays null for a disabled filter.
  bool Console(const std::vector<Property>& props, bool enabled, std::unique_ptr<LogWriter>* writer);
  bool File(const std::vector<Property>& props, bool enabled, bool xml, std::unique_ptr<LogWriter>* writer);
  bool Socket(const std::vector<Property>& props, bool enabled, std::unique_ptr<LogWriter>* writer);

  void Add(const std::string& tag, Level level, std::unique_ptr<LogWriter> writer);

  // Held by reference, so both strings must outlive the loader.
  const std::string& path_;
  const std::string& exe_folder_;
  LogConfigResult* out_;
};

// Collects the errors of all required parts before giving up, so one run reports them together. A
// disabled filter is checked in the same way, and an error in it also stops the load.
bool Loader::Filter(const pugi::xml_node& node) {
  bool bad = false;
  bool enabled = false;
  pugi::xml_attribute enabled_attr = node.attribute("enabled");
  std::string enabled_text = enabled_attr.value();
  if (!enabled_attr || enabled_text.empty()) {
    ReportError("Required attribute enabled for filter missing in " + path_);
    bad = true;
  } else {
    // Any text but exactly "false" enables the filter, "0" and "False" included.
    enabled = enabled_text != "false";
  }
  std::string tag = node.child("tag").child_value();
  std::string type = node.child("type").child_value();
  std::string level_text = node.child("level").child_value();
  // pugixml yields an empty string for a missing child, so a missing and an empty element are
  // reported alike.
  for (auto [name, value] : {std::pair<const char*, const std::string*>{"tag", &tag}, {"type", &type}, {"level", &level_text}}) {
    if (value->empty()) {
      ReportError(std::string("Required child <") + name + "> for filter missing in " + path_);
      bad = true;
    }
  }
  Level level = Level::DEBUG;
  if (!ParseLevel(level_text, &level)) {
    ReportError("Required child <level> for filter has unknown value in " + path_ + ": " + level_text);
    bad = true;
  }
  if (bad) return false;

  std::vector<Property> props;
  for (pugi::xml_node p : node.children("property")) {
    // Only property values are trimmed; tag, type and level are used exactly as written.
    props.push_back({p.attribute("name").value(), TrimValue(p.child_value())});
  }
  std::unique_ptr<LogWriter> writer;
  bool good;
  if (type == "console") {
    good = Console(props, enabled, &writer);
  } else if (type == "file") {
    good = File(props, enabled, false, &writer);
  } else if (type == "xml") {
    good = File(props, enabled, true, &writer);
  } else if (type == "socket") {
    good = Socket(props, enabled, &writer);
  } else {
    ReportError("Could not load XML configuration in " + path_ + ": unknown filter type \"" + type + "\"");
    return false;
  }
  if (!good) return false;
  // A socket filter that could not be opened arrives here with a null writer and is passed over
  // without failing the load.
  if (enabled && writer) Add(tag, level, std::move(writer));
  return true;
}

// Keeps tags unique: a later filter takes the place of an earlier one with the same tag. Tags a,
// b, a give two filters, the second "a" first and then "b".
void Loader::Add(const std::string& tag, Level level, std::unique_ptr<LogWriter> writer) {
  LogFilter filter = MakeFilter(tag, level, std::move(writer));
  for (auto& f : out_->filters) {
    if (f.tag == tag) {
      // Stopped before its slot is overwritten, so the replaced filter's queue ends in an orderly
      // way.
      f.queue->Stop();
      f = std::move(filter);
      return;
    }
  }
  out_->filters.push_back(std::move(filter));
}

bool Loader::Console(const std::vector<Property>& props, bool enabled, std::unique_ptr<LogWriter>* writer) {
  // A console filter has no settings, so each property earns a warning but never an error.
  for (const auto& p : props) UnknownProperty(p.name, "console");
  if (enabled) *writer = std::make_unique<ConsoleLogWriter>();
  return true;
}

// Serves both text and xml logs. When a property is repeated, the last one wins. The properties of
// a disabled filter are examined too, but no folder or file is created for it.
bool Loader::File(const std::vector<Property>& props, bool enabled, bool xml, std::unique_ptr<LogWriter>* writer) {
  const char* kind = xml ? "xml" : "file";
  FileLogOptions opt;
  opt.xml = xml;
  std::string filename;
  for (const auto& p : props) {
    if (p.name == "filename") {
      filename = p.value;
    } else if (p.name == "format" && !xml) {
      opt.format = p.value;
    } else if (p.name == (xml ? "maxrecords" : "maxlines")) {
      // The limit goes by a different property name in each kind; the other kind's name is
      // reported as unknown.
      opt.max_lines = ParseSizeSuffix(p.value, 1000);
    } else if (p.name == "maxsize") {
      opt.max_size = ParseSizeSuffix(p.value, 1024);
    } else if (p.name == "daily") {
      opt.daily = p.value != "false";
    } else if (p.name == "rotate") {
      opt.rotate = p.value != "false";
    } else {
      UnknownProperty(p.name, kind);
    }
  }
  // A value that was only blanks has been trimmed to nothing and counts as missing.
  if (filename.empty()) {
    MissingProperty("filename", kind);
    return false;
  }
  if (!enabled) return true;

  if (xml) {
    opt.path = filename;
  } else {
    // The name may give sub-folders with either separator.
    std::string rel = filename;
    // With '/' as separator, the folder "/opt/app" and the name "logs\day\a.log" give
    // "/opt/app/logs/day/a.log", and "/opt/app/logs/day" is created first. An xml filename skips
    // all this and is used as given, so a relative one depends on the working directory.
    for (char& c : rel) {
      if (c == '\\') c = platform::kPathSeparator;
    }
    opt.path = exe_folder_ + platform::kPathSeparator + rel;
    size_t slash = rel.rfind(platform::kPathSeparator);
    if (slash != std::string::npos) {
      std::string folder = exe_folder_ + platform::kPathSeparator + rel.substr(0, slash);
      if (Error err = platform::fs::MakeDirs(folder)) {
        out_->messages += "FileLogWriter(" + DoubleQuoted(opt.path) + "): " + err.message() + "\n";
        return false;
      }
    }
  }
  std::string err;
  std::unique_ptr<FileLogWriter> w = FileLogWriter::Open(opt, &err);
  // Unlike a socket that cannot be opened, a log file that cannot be opened fails the whole load.
  if (!w) {
    out_->messages += err;
    return false;
  }
  *writer = std::move(w);
  return true;
}

// Without a protocol property "udp" is used. A missing endpoint is an error even for a disabled
// filter.
bool Loader::Socket(const std::vector<Property>& props, bool enabled, std::unique_ptr<LogWriter>* writer) {
  std::string endpoint;
  std::string protocol = "udp";
  for (const auto& p : props) {
    if (p.name == "endpoint") endpoint = p.value;
    else if (p.name == "protocol") protocol = p.value;
    else UnknownProperty(p.name, "file");
  }
  if (endpoint.empty()) {
    MissingProperty("endpoint", "file");
    return false;
  }
  if (!enabled) return true;
  std::string err;
  std::unique_ptr<SocketLogWriter> w = SocketLogWriter::Open(endpoint, protocol, &err);
  if (!w) {
    out_->messages += err;  // this filter is left out; loading goes on
    return true;
  }
  *writer = std::move(w);
  return true;
}

}  // namespace

// Messages may be present even when ok is true, since warnings and socket failures do not end the
// load.
LogConfigResult LoadLogConfiguration(const std::string& path, const std::string& exe_folder) {
  LogConfigResult out;
  std::string data;
  if (!ReadConfig(path, &data, &out.messages)) return out;
  pugi::xml_document doc;
  pugi::xml_parse_result parsed = doc.load_buffer(data.data(), data.size());
  if (!parsed || !doc.document_element()) {
    // A parse failure also gives its offset in the file.
    std::string why = parsed ? "no root element" : parsed.description();
    if (!parsed) why += " at offset " + std::to_string(parsed.offset);
    out.messages += std::string(kPrefix) + "Error: Could not parse XML configuration in " + DoubleQuoted(path) + ": " +
                    why + "\n";
    return out;
  }
  Loader loader(path, exe_folder, &out);
  // The root element's name is not checked, and only its direct "filter" children are considered.
  for (pugi::xml_node node : doc.document_element().children("filter")) {
    if (!loader.Filter(node)) return out;
  }
  out.ok = true;
  return out;
}

void ConfigureLoggingOrExit(const std::string& path, const std::string& exe_folder) {
  // Comes before loading, so that the old writers are stopped before new ones may open the same
  // files. Records logged until the new filters are installed are dropped.
  InstallFilters({});
  LogConfigResult result = LoadLogConfiguration(path, exe_folder);
  if (!result.messages.empty()) {
    // Goes straight to the error output, because no log filter is installed at this point.
    std::fwrite(result.messages.data(), 1, result.messages.size(), stderr);
    std::fflush(stderr);
  }
  if (!result.ok) {
    result.filters.clear();  // closes the writers made before the failure
    platform::ExitProcess(1);
  }
  // Reached with warnings too; they are printed but do not hold back the new filters.
  InstallFilters(std::move(result.filters));
}

}  // namespace vlog
