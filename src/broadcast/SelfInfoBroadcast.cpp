/*
 * Announces the service on the local network from a detached background thread. Broadcast copies
 * the record and the environment into that thread, broadcastLoop repeats passes with a pause
 * between them, and a pass works out a destination and a text per address before sending.
 * InitValue has to come before Broadcast, because the thread does not see fields changed after its
 * copy was made.
 */
#include "broadcast/SelfInfoBroadcast.h"

#include <chrono>
#include <exception>
#include <thread>

#include "platform/fault/FaultGuard.h"
#include "platform/fault/RepeatedFaultGuard.h"
#include "platform/log/Log.h"
#include "util/netutil.h"

namespace broadcast {

BroadcastEnv DefaultBroadcastEnv() {
  BroadcastEnv env;
  env.selfIPs = util::GetSelfIPs;
  env.openSocket = platform::net::OpenBroadcastSocket;
  env.pause = [] {
    std::this_thread::sleep_for(std::chrono::nanoseconds(1000000000));
    return true;
  };
  env.now = [] { return std::chrono::steady_clock::now(); };
  return env;
}

void SelfInfoBroadcast::InitValue(const std::string& version, const std::string& serverId,
                                  const std::string& port) {
  serverVer = version;
  serverUUID = serverId;
  restPort = port;
}

Error SelfInfoBroadcast::Broadcast() const { return Broadcast(DefaultBroadcastEnv()); }

Error SelfInfoBroadcast::Broadcast(BroadcastEnv env) const {
  try {
    // The captures are copies, so the loop does not depend on the caller's object staying alive.
    // Being detached, the thread cannot be joined. A failed thread start is thrown by the
    // constructor and becomes an Error here.
    std::thread([info = *this, env = std::move(env)] { broadcastLoop(info, env); }).detach();
  } catch (const std::exception& e) {
    return Errorf("cannot start the announcement thread: %s", e.what());
  }
  return Error();
}

std::string getBroadcastIPAddr(const std::string& address) {
  size_t dot = address.rfind('.');
  if (dot == std::string::npos || dot == 0) return "";
  return address.substr(0, dot + 1) + "255";
}

std::string AnnouncementText(const SelfInfoBroadcast& info, const std::string& address) {
  return "VELMORA," + info.serverVer + "," + info.serverUUID + "," + address + "," + info.restPort;
}

void broadcastPass(const SelfInfoBroadcast& info, const BroadcastEnv& env) {
  for (const std::string& address : env.selfIPs()) {
    std::string destination = getBroadcastIPAddr(address);
    if (destination.empty()) continue;
    // One socket per datagram, closed before the next address is served.
    std::unique_ptr<platform::net::DatagramSocket> socket;
    if (Error err = env.openSocket(&socket)) {
      LOG_ERROR(err.message());
      continue;
    }
    if (Error err = socket->SendFrom(address, destination, kBroadcastPort, AnnouncementText(info, address))) {
      LOG_ERROR(err.message());
    }
  }
}

void broadcastLoop(const SelfInfoBroadcast& info, const BroadcastEnv& env) {
  // A fault in a pass ends only that pass: the next one follows the pause.
  // The outer guard is the thread's own, for what escapes the pause.
  (void)platform::RunGuarded("broadcastLoop", [&] {
    // Made once outside the loop, so that what it remembers of earlier faults lasts from pass to
    // pass.
    platform::RepeatedFaultGuard passGuard("broadcastLoop", env.now);
    do {
      (void)passGuard.Run([&] { broadcastPass(info, env); });
    } while (env.pause());
  });
}

}  // namespace broadcast
