// Fuzzes the script language's compiler with any text: it must either
// compile it or report errors, never fault; what compiles must decompile
// and compile back into the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "lang/compiler.h"
#include "lang/decompiler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const tarv::lang::CompileResult r = tarv::lang::compile_text(text);
    if (!r.ok()) {
        (void)tarv::lang::format_errors(r);
        return 0;
    }
    const tarv::lang::DecompileResult d = tarv::lang::decompile(r.image);
    const tarv::lang::CompileResult back = tarv::lang::compile_text(d.source);
    if (!back.ok() || back.image != r.image) std::abort();
    return 0;
}
