// Fuzzes the decompiler: any bytes, decompiled, must compile back into the
// identical bytes, in the readable form (when it verifies) and in the plain
// form. A difference aborts the run.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "lang/compiler.h"
#include "lang/decompiler.h"

namespace {

void check(std::span<const uint8_t> image, bool plain) {
    tarv::lang::DecompileOptions options;
    options.plain = plain;
    const tarv::lang::DecompileResult r = tarv::lang::decompile(image, options);
    const tarv::lang::CompileResult back = tarv::lang::compile_text(r.source);
    if (!back.ok() || back.image.size() != image.size() ||
        !std::equal(back.image.begin(), back.image.end(), image.begin())) {
        std::fprintf(stderr, "round trip differs (%s form):\n%s\n%s", plain ? "plain" : "readable",
                     r.source.c_str(), tarv::lang::format_errors(back).c_str());
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> image(data, size);
    check(image, false);
    check(image, true);
    return 0;
}
