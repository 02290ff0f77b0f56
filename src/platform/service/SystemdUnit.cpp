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

// A path as one word of a path-list setting (ReadWritePaths=): '%' and '\\'
// escaped, in double quotes when it holds blanks or quotes. No '$' expansion
// happens there, unlike ExecStart.
std::string UnitPathWord(const std::string& path) {
  bool quote = path.find_first_of(" \t\"'") != std::string::npos;
  std::string out;
  if (quote) out += '"';
  for (char c : path) {
    switch (c) {
      case '%': out += "%%"; break;
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      default: out += c;
    }
  }
  if (quote) out += '"';
  return out;
}

// True when `folder` is, or lies below, one that ProtectSystem=full makes
// read-only.
bool BelowReadOnlySystemFolder(const std::string& folder) {
  for (const char* top : {"/usr", "/boot", "/efi", "/etc"}) {
    const std::string t = top;
    if (folder == t || folder.compare(0, t.size() + 1, t + "/") == 0) return true;
  }
  return false;
}

// The hardening every installed unit gets: nothing here stops the service's
// work (reading, renaming and deleting files in the user's folders, running
// the thumbnail tools, the peer lookup over netlink, reading /proc/meminfo).
// So no ProtectHome, no ProtectSystem=strict and no ProcSubset=pid.
const char kHardening[] =
    "ProtectSystem=full\n"
    "PrivateDevices=yes\n"
    "ProtectKernelTunables=yes\n"
    "ProtectKernelModules=yes\n"
    "ProtectKernelLogs=yes\n"
    "ProtectControlGroups=yes\n"
    "ProtectClock=yes\n"
    "ProtectHostname=yes\n"
    "RestrictNamespaces=yes\n"
    "LockPersonality=yes\n"
    "RestrictRealtime=yes\n"
    "RestrictSUIDSGID=yes\n"
    "SystemCallArchitectures=native\n"
    "PrivateMounts=yes\n"
    // Netlink serves the peer lookup (socket diagnostics) and the address list.
    "RestrictAddressFamilies=AF_INET AF_INET6 AF_UNIX AF_NETLINK\n"
    "SystemCallFilter=@system-service\n";

// System calls that the service or its tools make beyond @system-service,
// each with why; the syscall test of the installed service (tests/service/)
// records every call of a full run and names any that is missing here.
struct ExtraSyscall {
  const char* name;
  const char* why;
};
const ExtraSyscall kExtraSyscalls[] = {
    {nullptr, nullptr},
};

}  // namespace

std::string UnitExtraSyscallLines() {
  std::string comments, names;
  for (const ExtraSyscall& c : kExtraSyscalls) {
    if (c.name == nullptr) continue;
    comments += std::string("# ") + c.name + ": " + c.why + "\n";
    names += (names.empty() ? "" : " ") + std::string(c.name);
  }
  if (names.empty()) return std::string();
  return comments + "SystemCallFilter=" + names + "\n";
}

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
  // A user's service may bind the phone port (1012) and gains nothing else;
  // a root service (named root, or no User= at all) keeps its powers.
  std::string powers;
  if (!config.user.empty() && config.user != "root") {
    powers = "AmbientCapabilities=CAP_NET_BIND_SERVICE\n"
             "CapabilityBoundingSet=CAP_NET_BIND_SERVICE\n";
  }
  // What the service writes below its own folder stays writable where that
  // folder is one ProtectSystem=full makes read-only. "-": a folder removed
  // later does not stop the unit from starting.
  std::string writable;
  const std::string folder = executable.substr(0, executable.rfind('/'));
  if (BelowReadOnlySystemFolder(folder)) {
    writable = "ReadWritePaths=";
    const char* sep = "";
    for (const char* sub : {"conf", "dat", "logs", "dfile"}) {
      writable += sep + std::string("-") + UnitPathWord(folder + "/" + sub);
      sep = " ";
    }
    writable += "\n";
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
          "UMask=0077\n" +
          powers + kHardening + writable + UnitExtraSyscallLines() +
          "\n"
          "[Install]\n"
          "WantedBy=multi-user.target\n";
  return Error();
}

}  // namespace platform
