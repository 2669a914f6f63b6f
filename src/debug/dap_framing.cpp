/*
 * Splits a byte stream into debug-protocol message bodies and frames outgoing ones. DapFraming
 * keeps everything fed to it in one buffer. next looks for a complete header block, parses the
 * body length from it and removes a message only once all of its bytes are there. It can therefore
 * be called after each feed until it returns none.
 */
#include "debug/dap_framing.h"

#include <cctype>

namespace tarv {

namespace {

// ASCII case-insensitive comparison, since header names ignore case.
bool same_word(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t k = 0; k < a.size(); ++k) {
        if (std::tolower(static_cast<unsigned char>(a[k])) !=
            std::tolower(static_cast<unsigned char>(b[k])))
            return false;
    }
    return true;
}

}  // namespace

DapFraming::Result DapFraming::next(std::string& body) {
    const size_t end = buffer_.find("\r\n\r\n");
    if (end == std::string::npos) {
        if (buffer_.size() > 8192) {  // no header is this long: drop it
            buffer_.clear();
            body = "header too long";
            return Result::error;
        }
        return Result::none;
    }
    const std::string_view headers(buffer_.data(), end);
    long long length = -1;
    bool bad = false;
    size_t at = 0;
    // Every header line must have a colon. Other headers are ignored, and when valid
    // Content-Length lines repeat, the last one wins. An empty block yields one empty line, which
    // counts as bad.
    while (at <= headers.size()) {
        size_t eol = headers.find("\r\n", at);
        if (eol == std::string_view::npos) eol = headers.size();
        const std::string_view line = headers.substr(at, eol - at);
        at = eol + 2;
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos) {
            bad = true;
            continue;
        }
        if (!same_word(line.substr(0, colon), "Content-Length")) continue;
        std::string_view v = line.substr(colon + 1);
        while (!v.empty() && v.front() == ' ') v.remove_prefix(1);
        long long n = 0;
        bool digits = !v.empty();
        for (char c : v) {
            // The limit is checked before each multiply, so n never overflows; trailing spaces or
            // a sign make the value bad.
            if (c < '0' || c > '9' || n > (long long)kMaxDapMessage) {
                digits = false;
                break;
            }
            n = n * 10 + (c - '0');
        }
        if (!digits || n > (long long)kMaxDapMessage) {
            bad = true;
        } else {
            length = n;
        }
    }
    if (bad || length < 0) {
        buffer_.erase(0, end + 4);
        body = length < 0 && !bad ? "no Content-Length header" : "bad header";
        return Result::error;
    }
    // When the body is still incomplete, the header stays buffered and is parsed again on the next
    // call. E.g. for "Content-Length: 2\r\n\r\n{}" end is 17, so the body is bytes 21 and 22.
    if (buffer_.size() < end + 4 + size_t(length)) return Result::none;
    body.assign(buffer_, end + 4, size_t(length));
    buffer_.erase(0, end + 4 + size_t(length));
    return Result::message;
}

// The length counts the body's bytes, not its characters.
std::string frame_dap(std::string_view body) {
    std::string out = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    out += body;
    return out;
}

}  // namespace tarv
