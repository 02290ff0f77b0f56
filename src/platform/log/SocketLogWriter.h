// SocketLogWriter: each record sent to a network peer as one JSON object
// {"Level": n, "Created": RFC 3339 time, "Source": ..., "Message": ...};
// over UDP one datagram per record.
//
// The socket is connected on creation; a send failure is reported on the
// error output and the writer goes on with the next record.
#pragma once

#include <memory>
#include <string>

#include "platform/log/LogWriter.h"

namespace vlog {

class SocketLogWriter : public LogWriter {
 public:
  // `endpoint` is "host:port" ("[v6]:port" for IPv6), `protocol` "udp" or
  // "tcp". On failure returns null and sets `error` to the message for the
  // error output: "NewSocketLogWriter(\"endpoint\"): reason\n".
  static std::unique_ptr<SocketLogWriter> Open(const std::string& endpoint, const std::string& protocol,
                                               std::string* error);
  ~SocketLogWriter() override;

  void WriteRecord(const LogRecord& rec) override;

  // The JSON text sent for `rec`.
  static std::string Encode(const LogRecord& rec);

 private:
  SocketLogWriter(int fd, std::string endpoint) : fd_(fd), endpoint_(std::move(endpoint)) {}

  int fd_;
  std::string endpoint_;
};

}  // namespace vlog
