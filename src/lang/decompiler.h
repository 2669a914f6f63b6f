// The decompiler: turns any object image back into source of the script
// language that the compiler turns into the identical bytes. Code that
// reads as statements comes out as statements (assignments, command calls,
// if/else and while where the jumps form them exactly as the compiler lays
// them out); whatever does not comes out as `push` lists, `asm`
// instructions and `asm byte` / `asm str` data, which still compile back
// byte for byte.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "vm/line_table.h"

namespace tarv::lang {

struct DecompileOptions {
    // Names for variables and labels, from the object's line table.
    const LineTable* names = nullptr;
    // Check the result by compiling it, and fall back to the plain form
    // (instructions and data only) when the bytes differ. Tests turn it off
    // to see the readable form's own faults.
    bool verify = true;
    // Only instructions and data: no expressions, statements or structure.
    bool plain = false;
    // The game's strings are UTF-8 (compile the source with --utf8).
    bool utf8_strings = false;
};

struct DecompileResult {
    std::string source;
    bool plain = false;  // the plain form was written (asked for, or the fallback)
};

DecompileResult decompile(std::span<const uint8_t> image, const DecompileOptions& options = {});

}  // namespace tarv::lang
