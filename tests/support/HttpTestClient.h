// HttpTestClient: a raw HTTP/1.1 client over a loopback TCP socket, for
// tests that must control every byte and every pause (partial requests,
// slow senders, oversized bodies, idle connections).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace testutil {

struct HttpAnswer {
  int status = 0;
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
};

class HttpTestClient {
 public:
  // Connects to 127.0.0.1:port, from `source` when given (any address in
  // 127.0.0.0/8: the server sees each as a peer address of its own);
  // connected() tells whether it worked.
  explicit HttpTestClient(uint16_t port, const std::string& source = "");
  ~HttpTestClient();
  HttpTestClient(const HttpTestClient&) = delete;
  HttpTestClient& operator=(const HttpTestClient&) = delete;

  bool connected() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  // Sends every byte; false when the connection fails.
  bool Send(std::string_view bytes);
  // Reads one answer (header and a Content-Length body) within `timeoutMs`.
  // The default only keeps a failing run from hanging: far above the time
  // an answer takes on a loaded machine.
  bool Read(HttpAnswer* out, int timeoutMs = 20000);
  // Sends a request with a Content-Length body and reads its answer.
  bool Call(const std::string& method, const std::string& target, const std::string& body, HttpAnswer* out,
            bool withBody = true);
  // True when the server closes the connection within `timeoutMs` (bytes it
  // still sends are read and dropped).
  bool WaitClosed(int timeoutMs);
  void Close();

 private:
  // Reads more bytes into pending_; false on close, error or time-out.
  bool fill(int timeoutMs);

  int fd_ = -1;
  std::string pending_;
};

// The request text of `method target` with the given headers and body
// (Content-Length added when `withLength`).
// The test source address 127.0.0.<n>, n from 2 to 254: tests that open many
// connections spread them over such addresses.
std::string LoopbackSource(int n);

std::string RequestText(const std::string& method, const std::string& target, const std::string& body,
                        bool withLength = true, const std::string& extraHeaders = "");

}  // namespace testutil
