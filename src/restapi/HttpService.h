// HttpService: the device link's one service object.
//
// Made on the first GetInstance, from any thread, exactly once, and kept for
// the life of the process. The RPC service reaches it to make a new pairing
// code (CreateAppLoginInfo); the phone routes that check the code against
// RegCode come with the rest of the device link.
//
// Locking: clientInfosLock is the device link's one lock, always taken
// exclusively and never twice by one thread. It guards RegCode (and, with the
// HTTP routes, the device and upload tables). It is taken before any lock of
// the catalogue, the settings or the import engine, never after.
//
// The pairing code is a secret: it is never written to the log or put into an
// error text.
#pragma once

#include <functional>
#include <shared_mutex>
#include <string>
#include <vector>

#include "platform/base/Error.h"

namespace restapi {

// What CreateAppLoginInfo answers: the local IPv4 addresses joined by "|",
// the server identifier and the new pairing code.
struct AppLoginInfo {
  std::string IPs;
  std::string SvrUUID;
  std::string RegCode;
};

class HttpService {
 public:
  // The one service object; made empty on the first call.
  static HttpService& GetInstance();

  HttpService(const HttpService&) = delete;
  HttpService& operator=(const HttpService&) = delete;

  // Makes a new pairing code (16 random bytes as 32 upper-case hexadecimal
  // digits), stores it as the current one under clientInfosLock and answers
  // it with the address list and the server identifier. Fails only when the
  // random source fails; the stored code is then unchanged.
  Error CreateAppLoginInfo(AppLoginInfo* out);

  // A copy of the current pairing code (empty before the first one).
  std::string CurrentRegCode();

  // The source of the local IPv4 addresses (util::GetSelfIPs unless a test
  // replaces it). Set before other threads use the object.
  std::function<std::vector<std::string>()> selfIPs;

  std::shared_mutex clientInfosLock;
  std::string RegCode;  // guarded by clientInfosLock

 private:
  HttpService();
};

// 16 bytes from the system's random source as 32 upper-case hexadecimal digits.
Error NewPairingCode(std::string* out);

}  // namespace restapi
