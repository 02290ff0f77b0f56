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
// pause) comes in a BroadcastEnv, so tests give addresses and capture
// datagrams without a network. No lock is taken: the thread only reads its
// copy of the record and its environment.
#pragma once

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
};

// The service's environment: util::GetSelfIPs, platform::net::OpenBroadcastSocket
// and a pause of one second.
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
// an empty one) until the pause answers false. A fault that escapes is caught
// and logged with the stack dump; the announcement then ends.
void broadcastLoop(const SelfInfoBroadcast& info, const BroadcastEnv& env);

}  // namespace broadcast
