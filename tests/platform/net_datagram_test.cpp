// The announcement socket on loopback addresses only.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "platform/net/DatagramSocket.h"

namespace {

// A UDP socket on 127.0.0.1 and a port the system chooses.
class Receiver {
 public:
  // Binding with port 0 makes the kernel pick a free port. bind does not write that port back, so
  // getsockname reads it into addr before port_ is set.
  Receiver() {
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    // After five seconds without a datagram recvfrom fails, so Next returns false and a lost
    // datagram fails the test instead of hanging it.
    timeval tv{5, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  }
  ~Receiver() { ::close(fd_); }
  int port() const { return port_; }

  // The next datagram's bytes and source address.
  bool Next(std::string* payload, std::string* source) {
    char buf[2048];
    sockaddr_in from{};
    socklen_t len = sizeof from;
    ssize_t n = ::recvfrom(fd_, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
    // On a timeout or an error both outputs keep their old values.
    if (n < 0) return false;
    payload->assign(buf, static_cast<size_t>(n));
    char text[INET_ADDRSTRLEN];
    *source = inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
    return true;
  }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// The datagram holds exactly the payload and comes from the chosen source,
// not from the address the kernel would pick (127.0.0.1).
TEST(DatagramSocketTest, SendsExactBytesFromTheChosenSource) {
  Receiver rx;
  std::unique_ptr<platform::net::DatagramSocket> sock;
  // An Error tests true when it holds a failure, so ASSERT_FALSE here means the socket was opened.
  ASSERT_FALSE(platform::net::OpenBroadcastSocket(&sock));
  ASSERT_NE(sock, nullptr);
  for (std::string source : {"127.0.0.2", "127.0.0.1"}) {
    ASSERT_FALSE(sock->SendFrom(source, "127.0.0.1", rx.port(), "VELMORA,a,b," + source + ",62345"));
    std::string payload, from;
    ASSERT_TRUE(rx.Next(&payload, &from));
    EXPECT_EQ(payload, "VELMORA,a,b," + source + ",62345");
    EXPECT_EQ(from, source);
  }
}

TEST(DatagramSocketTest, BadAddressesAreErrorsNamingThem) {
  std::unique_ptr<platform::net::DatagramSocket> sock;
  ASSERT_FALSE(platform::net::OpenBroadcastSocket(&sock));
  struct Case {
    std::string source, destination, expected;
  } cases[] = {
      {"nodots", "127.0.0.1", "send from nodots to 127.0.0.1:9: source is not an IPv4 address"},
      {"127.0.0.1", "1.255", "send from 127.0.0.1 to 1.255:9: destination is not an IPv4 address"},
  };
  for (const Case& c : cases) {
    Error err = sock->SendFrom(c.source, c.destination, 9, "x");
    ASSERT_TRUE(err);
    EXPECT_EQ(err.message(), c.expected);
  }
}

}  // namespace
