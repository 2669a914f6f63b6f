// The debug protocol's message reader: framing headers and JSON bodies of
// any bytes give messages or errors, never a crash.
#include <cstddef>
#include <cstdint>
#include <string>

#include "debug/dap_framing.h"
#include "debug/json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    tarv::DapFraming framing;
    // In two pieces, as a pipe may hand them over.
    framing.feed(bytes.substr(0, size / 2));
    std::string body;
    while (framing.next(body) != tarv::DapFraming::Result::none) {}
    framing.feed(bytes.substr(size / 2));
    while (framing.next(body) != tarv::DapFraming::Result::none) {
        if (auto json = tarv::parse_json(body)) (void)json->dump();
    }
    if (auto json = tarv::parse_json(bytes)) (void)json->dump();
    return 0;
}
