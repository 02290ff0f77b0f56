// HTTP messages as the server hands them to system code, and the interface
// through which system code answers them.
//
// The server (HttpServer.h) parses requests and writes answers; the handler
// only sees the method exactly as sent, the request target and the whole
// body, and fills in the status, the headers and the body of the answer.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace platform::http {

struct Request {
  std::string method;  // as sent, case kept ("post" stays "post")
  std::string target;  // the request target as sent ("/check", "/a?b")
  std::string body;    // the whole body; empty when none was sent
};

struct Response {
  unsigned status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

// Why the server refused a request before its handler ran. The connection is
// closed after the refusal is written.
enum class Refusal {
  kBodyTooLarge,  // the declared or received body passed the body limit
  kMalformed,     // the request could not be parsed as HTTP/1.x
  kBusy,          // the body's share of the server's memory for bodies was not free in time
};

// Answers requests. Called on the server's I/O and worker threads, several
// at once.
class Handler {
 public:
  virtual ~Handler() = default;
  // True when Serve answers this request at once, without waiting for a lock
  // that other requests hold and without touching the disk: the server then
  // serves it on an I/O thread, so that it never queues behind requests that
  // wait. Otherwise (the default) it is served on a worker thread.
  virtual bool ServesOnIoThread(const Request& request) {
    (void)request;
    return false;
  }
  // Answers one complete request. A fault that escapes closes the
  // connection without an answer.
  virtual void Serve(const Request& request, Response* response) = 0;
  // The answer to a refused request.
  virtual void Refuse(Refusal why, Response* response) = 0;
};

}  // namespace platform::http
