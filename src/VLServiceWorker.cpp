#include "VLServiceWorker.h"

#include <condition_variable>
#include <mutex>

#include "platform/fault/FaultGuard.h"
#include "platform/log/Log.h"

namespace vlservice {

void doWork() {
  LOG_DEBUG("VLService Running!");

  // DEVICE LINK: obtain the device link's service object (GetInstance), set it
  // up (InitHttpService) with the catalogue, a copy of the import engine taken
  // now, the port "1012" and the settings, then StartHttpService. Filled in
  // when the device link is built; until then the worker starts no HTTP server.

  WaitGroup group;
  throwsPanic(mainLoop, group);
}

bool throwsPanic(const std::function<void(WaitGroup&)>& operation, WaitGroup& group) {
  return platform::RunGuarded("mainLoop", [&] { operation(group); });
}

void mainLoop(WaitGroup& /*group*/) {
  broadcastServiceInfo();
  thrift_service();
}

void broadcastServiceInfo() {
  // LAN ANNOUNCEMENT: make the SelfInfoBroadcast record with the version text,
  // GetSvrUUID() and the port text "62345", and call its Broadcast. Filled in
  // when the device link is built; until then nothing is announced.
}

void thrift_service() {
  // RPC SERVER: framed transport (frames up to 16,384,000 bytes), binary
  // protocol (strict writing, lenient reading), server socket on
  // "127.0.0.1:19090" ("Error! %v" and exit code 1 when the address cannot be
  // set up), the ThriftServiceImpl handler over the catalogue, a copy of the
  // import engine taken now and the settings, NewThriftServiceProcessor, then
  // "thrift server in 127.0.0.1:19090" and serve until accepting fails.
  // Filled in when the RPC service is built.
  //
  // Until then the worker stays here, as it would in the server's accept loop,
  // until the process ends.
  static std::mutex mu;  // guards nothing; the wait below never ends
  static std::condition_variable never;
  std::unique_lock<std::mutex> lock(mu);
  never.wait(lock, [] { return false; });
}

}  // namespace vlservice
