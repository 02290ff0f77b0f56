#include "platform/service/SystemdUnit.h"

#include "platform/log/Quote.h"

namespace platform {
namespace {

bool HasControlCharacter(const std::string& s) {
  for (unsigned char c : s) {
    if (c < 0x20 || c == 0x7f) return true;
  }
  return false;
}

// A configuration value is written on one line; '%' starts a specifier.
std::string UnitValue(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '%') out += '%';
    out += c;
  }
  return out;
}

}  // namespace

std::string UnitExecWord(const std::string& path) {
  bool quote = path.find_first_of(" \t\"'") != std::string::npos;
  std::string out;
  if (quote) out += '"';
  for (char c : path) {
    switch (c) {
      case '%': out += "%%"; break;
      case '$': out += "$$"; break;
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\'': out += quote ? "'" : "\\'"; break;
      default: out += c;
    }
  }
  if (quote) out += '"';
  return out;
}

Error SystemdUnitText(const ServiceConfig& config, const std::string& executable, std::string* text) {
  if (executable.empty() || executable[0] != '/') {
    return Errorf("executable path \"%s\" is not absolute", vlog::Quote(executable).c_str());
  }
  if (HasControlCharacter(executable)) {
    return Error("executable path holds a control character and cannot be written to a unit file");
  }
  if (HasControlCharacter(config.name) || HasControlCharacter(config.display_name) ||
      HasControlCharacter(config.description)) {
    return Error("service configuration holds a control character");
  }
  *text = "[Unit]\n"
          "Description=" + UnitValue(config.display_name) + "\n"
          "X-Description=" + UnitValue(config.description) + "\n"
          "\n"
          "[Service]\n"
          "Type=simple\n"
          "ExecStart=" + UnitExecWord(executable) + "\n"
          "SyslogIdentifier=" + UnitValue(config.name) + "\n"
          "\n"
          "[Install]\n"
          "WantedBy=multi-user.target\n";
  return Error();
}

}  // namespace platform
