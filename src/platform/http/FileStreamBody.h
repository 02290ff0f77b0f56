// The Beast body type of a file answer (internal to platform/http): sends a
// FileBody's stretch, reading one piece of at most kFileChunk bytes at a time
// as the previous one has been written.
#pragma once

#include <cstdint>
#include <memory>

#include <boost/asio/buffer.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/optional.hpp>

#include "platform/http/Message.h"

namespace platform::http::detail {

inline constexpr size_t kFileChunk = 64 * 1024;

struct FileStreamBody {
  using value_type = std::shared_ptr<FileBody>;

  static std::uint64_t size(const value_type& body) { return body ? body->length : 0; }

  class writer {
   public:
    using const_buffers_type = boost::asio::const_buffer;

    template <bool isRequest, class Fields>
    writer(const boost::beast::http::header<isRequest, Fields>&, const value_type& body) : body_(body) {}

    void init(boost::beast::error_code& ec) {
      ec = {};
      if (body_) piece_.reset(new char[kFileChunk]);
    }

    // The next piece; a file that ends early (cut while it is sent) fails
    // the answer, so the connection is closed short of its Content-Length.
    boost::optional<std::pair<const_buffers_type, bool>> get(boost::beast::error_code& ec) {
      ec = {};
      if (!body_ || sent_ >= body_->length) return boost::none;
      const uint64_t left = body_->length - sent_;
      const size_t want = left < kFileChunk ? static_cast<size_t>(left) : kFileChunk;
      size_t got = 0;
      Error err = body_->file.ReadAt(body_->offset + sent_, piece_.get(), want, &got);
      if (err || got == 0) {
        ec = boost::beast::errc::make_error_code(boost::beast::errc::io_error);
        return boost::none;
      }
      sent_ += got;
      return std::make_pair(const_buffers_type(piece_.get(), got), sent_ < body_->length);
    }

   private:
    const value_type& body_;
    std::unique_ptr<char[]> piece_;
    uint64_t sent_ = 0;
  };
};

}  // namespace platform::http::detail
