// The debug protocol's framing: each message is a "Content-Length: N" header
// block ended by an empty line, then N bytes of JSON. The reader takes bytes
// as they arrive and hands out whole bodies; a header it cannot use is
// reported once and skipped, so one bad message never stops the session.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tarv {

inline constexpr size_t kMaxDapMessage = 16u << 20;

class DapFraming {
  public:
    enum class Result { none, message, error };
    void feed(std::string_view bytes) { buffer_.append(bytes); }
    // The next whole message into `body` (message), a header that was no use
    // (error, with `body` saying why; the header block is dropped), or none
    // until more bytes come.
    Result next(std::string& body);

  private:
    std::string buffer_;
};

// One message framed for sending.
std::string frame_dap(std::string_view body);

}  // namespace tarv
