// SelfInfoBroadcast: the LAN announcement that lets phones find the service.
//
// Once a second, for each of the computer's own IPv4 addresses, one UDP
// datagram goes to port 62345 of that address with its last part replaced by
// 255. It holds exactly the text
//   "VELMORA," serverVer "," serverUUID "," address "," restPort
// with no terminator. The record is filled once (InitValue, or the fields set
// directly) before Broadcast and only read afterwards; the announcement
// thread keeps its own copy and runs until the process ends.
//
// What the loop needs from the world (the address list, the socket, the
// pause, the clock) comes in a BroadcastEnv, so tests give addresses,
// capture datagrams without a network and step through minutes at once. No
// lock is taken: the thread only reads its copy of the record and its
// environment.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/Error.h"
#include "platform/net/DatagramSocket.h"

namespace broadcast {

// The UDP port the announcement is sent to, and its text form as the service
// puts it into the announcement.
inline constexpr int kBroadcastPort = 62345;
inline constexpr const char* kBroadcastPortText = "62345";

struct BroadcastEnv {
  // The computer's own IPv4 addresses, in dotted form, taken afresh each pass.
  std::function<std::vector<std::string>()> selfIPs;
  // Opens the socket for one datagram.
  std::function<Error(std::unique_ptr<platform::net::DatagramSocket>*)> openSocket;
  // Waits between passes; answering false ends the loop (only tests do).
  std::function<bool()> pause;
  // The time that spaces out the log lines of repeated faults; steady_clock
  // when empty.
  std::function<std::chrono::steady_clock::time_point()> now;
};

// The service's environment: util::GetSelfIPs, platform::net::OpenBroadcastSocket,
// a pause of one second and steady_clock.
BroadcastEnv DefaultBroadcastEnv();

class SelfInfoBroadcast {
 public:
  std::string serverVer;   // version text
  std::string serverUUID;  // server identifier, taken once
  std::string restPort;    // port text placed last in the announcement

  void InitValue(const std::string& version, const std::string& serverId, const std::string& port);

  // Starts broadcastLoop on a thread of its own with a copy of the record and
  // returns at once. Called once. Fails only when no thread can be started.
  [[nodiscard]] Error Broadcast() const;
  [[nodiscard]] Error Broadcast(BroadcastEnv env) const;
};

// The destination for an own address: the address up to and including its
// last "." followed by "255", when that dot stands after the first
// character; otherwise the empty text.
std::string getBroadcastIPAddr(const std::string& address);

// The announcement text for one own address.
std::string AnnouncementText(const SelfInfoBroadcast& info, const std::string& address);

// One pass: one datagram for each address that has a destination. A socket
// that cannot be opened or a datagram that cannot be sent is logged at the
// error level and the pass goes on with the next address.
void broadcastPass(const SelfInfoBroadcast& info, const BroadcastEnv& env);

// The announcement thread's body: passes with a pause after each (also after
// an empty one) until the pause answers false. A fault that escapes a pass
// ends that pass only: it is logged, with the stack dump the first time, and
// the next pass follows the pause. A fault that repeats is logged one line a
// minute at most (see RepeatedFaultGuard).
void broadcastLoop(const SelfInfoBroadcast& info, const BroadcastEnv& env);

}  // namespace broadcast
