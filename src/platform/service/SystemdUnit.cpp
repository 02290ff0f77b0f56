#include "platform/service/SystemdUnit.h"

#include <cctype>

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

bool ValidAccountName(const std::string& s) {
  if (s.empty() || s[0] == '-') return false;
  for (unsigned char c : s) {
    if (!(std::isalnum(c) || c == '_' || c == '.' || c == '-')) return false;
  }
  return true;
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
  std::string account;
  if (!config.user.empty() || !config.group.empty()) {
    if (!ValidAccountName(config.user) || !ValidAccountName(config.group)) {
      return Errorf("user \"%s\" or group \"%s\" cannot be written to a unit file",
                    vlog::Quote(config.user).c_str(), vlog::Quote(config.group).c_str());
    }
    account = "User=" + config.user + "\nGroup=" + config.group + "\n";
  }
  *text = "[Unit]\n"
          "Description=" + UnitValue(config.display_name) + "\n"
          "X-Description=" + UnitValue(config.description) + "\n"
          "\n"
          "[Service]\n"
          "Type=simple\n" +
          account +
          "ExecStart=" + UnitExecWord(executable) + "\n"
          "SyslogIdentifier=" + UnitValue(config.name) + "\n"
          "NoNewPrivileges=yes\n"
          "PrivateTmp=yes\n"
          "UMask=0077\n"
          "\n"
          "[Install]\n"
          "WantedBy=multi-user.target\n";
  return Error();
}

}  // namespace platform
