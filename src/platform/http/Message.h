// HTTP messages as the server hands them to system code, and the interface
// through which system code answers them.
//
// The server (HttpServer.h) parses requests and writes answers; the handler
// sees the method exactly as sent, the request target, the header fields and
// the whole body, and fills in the status, the headers and the body of the
// answer: a text, or a stretch of an open file that the server reads and
// sends in pieces.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/fs/File.h"

namespace platform::http {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct Request {
  std::string method;  // as sent, case kept ("post" stays "post")
  std::string target;  // the request target as sent ("/check", "/a?b")
  std::string body;    // the whole body; empty when none was sent
  HeaderList headers;  // every header field in the order sent, names as sent

  // The value of the first field named `name` (letter case ignored), or
  // null when there is none.
  const std::string* Header(std::string_view name) const;
  // How many fields are named `name`.
  size_t HeaderCount(std::string_view name) const;
};

// A stretch of an open file sent as an answer's body: `length` bytes from
// `offset`. The server reads it in pieces (64 KiB) on the connection's I/O
// thread as the peer takes them, so a large file is never held in memory;
// the file is closed when the answer is done.
struct FileBody {
  platform::fs::File file;
  uint64_t offset = 0;
  uint64_t length = 0;
};

struct Response {
  unsigned status = 200;
  HeaderList headers;
  std::string body;
  // When set, the body is this stretch of a file and `body` is ignored. The
  // server sets Content-Length from its length.
  std::shared_ptr<FileBody> file;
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
