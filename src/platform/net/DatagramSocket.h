// DatagramSocket: an open IPv4 UDP socket that sends single datagrams, each
// with a source address of the caller's choice.
//
// OpenBroadcastSocket makes one bound to any local address and a port the
// system chooses, with sending to broadcast addresses allowed; the socket is
// closed when the object is destroyed. Nothing is ever received on it. One
// object is used by one thread at a time.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/base/Error.h"

namespace platform::net {

class DatagramSocket {
 public:
  virtual ~DatagramSocket() = default;

  // Sends `payload` as one datagram to `destination`:`port`, both addresses
  // in dotted IPv4 form. The datagram's source address is `source` (passed to
  // the kernel as IP_PKTINFO), so it leaves through the network of that
  // address. An address that is not dotted IPv4, or a send the kernel
  // refuses, is an error naming both addresses.
  [[nodiscard]] virtual Error SendFrom(const std::string& source, const std::string& destination, int port,
                                       std::string_view payload) = 0;
};

// Opens an IPv4 UDP socket as described above. On failure `*out` is null and
// the error names the step that failed.
[[nodiscard]] Error OpenBroadcastSocket(std::unique_ptr<DatagramSocket>* out);

}  // namespace platform::net
