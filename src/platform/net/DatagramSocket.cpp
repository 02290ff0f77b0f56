/*
 * Opens an unconnected IPv4 UDP socket and sends datagrams on it, with source and destination
 * chosen anew for each send. OpenBroadcastSocket prepares the descriptor step by step and hands it
 * to a UdpSocket only when every step has worked; from then on the UdpSocket's destructor closes
 * it. SendFrom checks its text arguments first, then builds one message that carries the source in
 * ancillary data. No state besides the descriptor survives between sends.
 */
#include "platform/net/DatagramSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform::net {
namespace {

class UdpSocket : public DatagramSocket {
 public:
  explicit UdpSocket(int fd) : fd_(fd) {}
  ~UdpSocket() override { ::close(fd_); }
  // A copy would hold the same descriptor and close it a second time.
  UdpSocket(const UdpSocket&) = delete;
  UdpSocket& operator=(const UdpSocket&) = delete;

  Error SendFrom(const std::string& source, const std::string& destination, int port,
                 std::string_view payload) override {
    auto fail = [&](const std::string& why) {
      return Error("send from " + source + " to " + destination + ":" + std::to_string(port) + ": " + why);
    };
    in_addr from{};
    if (inet_pton(AF_INET, source.c_str(), &from) != 1) return fail("source is not an IPv4 address");
    sockaddr_in to{};
    to.sin_family = AF_INET;
    if (inet_pton(AF_INET, destination.c_str(), &to.sin_addr) != 1) {
      return fail("destination is not an IPv4 address");
    }
    if (port <= 0 || port > 65535) return fail("port out of range");
    to.sin_port = htons(static_cast<uint16_t>(port));

    iovec iov{const_cast<char*>(payload.data()), payload.size()};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
    msghdr msg{};
    msg.msg_name = &to;
    msg.msg_namelen = sizeof to;
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    // CMSG_FIRSTHDR returns null unless msg_control and msg_controllen are already set, so this
    // comes after them.
    cmsghdr* cmsg = CMSG_FIRSTHDR(&msg);
    cmsg->cmsg_level = IPPROTO_IP;
    cmsg->cmsg_type = IP_PKTINFO;
    cmsg->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
    in_pktinfo info{};
    info.ipi_ifindex = 0;  // the route to the destination from `source` picks the interface
    info.ipi_spec_dst = from;
    std::memcpy(CMSG_DATA(cmsg), &info, sizeof info);

    // A signal can interrupt the send before anything has gone out, so EINTR repeats the same
    // message; other errors end the loop.
    for (;;) {
      ssize_t n = ::sendmsg(fd_, &msg, MSG_NOSIGNAL);
      if (n >= 0) return Error();
      if (errno != EINTR) return fail(std::strerror(errno));
    }
  }

 private:
  int fd_;
};

}  // namespace

Error OpenBroadcastSocket(std::unique_ptr<DatagramSocket>* out) {
  out->reset();
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
  if (fd < 0) return Errorf("udp socket: %s", std::strerror(errno));
  auto fail = [fd](const char* step) {
    // The error text is made before close, which may overwrite errno.
    Error err = Errorf("udp socket %s: %s", step, std::strerror(errno));
    ::close(fd);
    return err;
  };
  int on = 1;
  if (::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0) return fail("SO_BROADCAST");
  sockaddr_in any{};
  any.sin_family = AF_INET;
  any.sin_addr.s_addr = htonl(INADDR_ANY);
  any.sin_port = 0;
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&any), sizeof any) != 0) return fail("bind");
  *out = std::make_unique<UdpSocket>(fd);
  return Error();
}

}  // namespace platform::net
