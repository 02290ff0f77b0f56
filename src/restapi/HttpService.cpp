#include "restapi/HttpService.h"

#include <openssl/rand.h>

#include <mutex>

#include "util/netutil.h"
#include "util/svruuid.h"

namespace restapi {

HttpService::HttpService() : selfIPs(util::GetSelfIPs) {}

HttpService& HttpService::GetInstance() {
  // A function-local static is made exactly once, also when two threads call
  // first at the same moment.
  static HttpService* instance = new HttpService();  // lives until the process ends
  return *instance;
}

Error NewPairingCode(std::string* out) {
  unsigned char bytes[16];
  if (RAND_bytes(bytes, sizeof bytes) != 1) return Error("no random bytes for a pairing code");
  static const char kHex[] = "0123456789ABCDEF";
  std::string code;
  code.reserve(32);
  for (unsigned char b : bytes) {
    code.push_back(kHex[b >> 4]);
    code.push_back(kHex[b & 0x0F]);
  }
  *out = std::move(code);
  return Error();
}

Error HttpService::CreateAppLoginInfo(AppLoginInfo* out) {
  *out = AppLoginInfo();
  std::string ips;
  for (const std::string& ip : selfIPs()) {
    if (!ips.empty()) ips += "|";
    ips += ip;
  }
  std::string code;
  if (Error err = NewPairingCode(&code)) return err;
  {
    std::unique_lock<std::shared_mutex> lock(clientInfosLock);
    RegCode = code;
  }
  out->IPs = std::move(ips);
  out->SvrUUID = util::GetSvrUUID();
  out->RegCode = std::move(code);
  return Error();
}

std::string HttpService::CurrentRegCode() {
  std::unique_lock<std::shared_mutex> lock(clientInfosLock);
  return RegCode;
}

}  // namespace restapi
