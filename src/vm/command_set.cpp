#include "vm/command_set.h"

#include <algorithm>
#include <array>

namespace tarv {
namespace {

constexpr const char* kOwn = nullptr;  // the handler pops its own arguments
constexpr bool R = true;               // pushes a result
constexpr bool N = false;              // pushes nothing

constexpr CommandRow kRows[] = {
    // 0-127: flow, subroutine frames, contexts, variables, the value pool.
    // Ids 0 and 1 are the same command.
    {0, "goto", "v", N},
    {1, "goto", "v", N},
    {2, "ifgoto", "vv", N},  // label, condition
    {3, "nifgoto", "vv", N},
    {17, "return", "", N},
    {18, "end", "", N},
    {19, "chain", "v", N},
    {20, "exec", kOwn, R},  // script name, then any number of arguments
    {21, "ctxindex", "", R},
    {22, "lineno", "i", R},  // a result only for a negative argument
    {23, "scriptname", "v", R},
    {24, "title", "v", N},
    {25, "argset", kOwn, N},  // the value is popped only when the target is a slot
    {26, "dropframe", "", N},
    {27, "retaddr", "", R},
    {28, "argcount", "", R},
    {29, "typeof", "v", R},
    {30, "argref", kOwn, N},  // the argument is popped only when the target is a slot
    {31, "unref", kOwn, N},   // a slot without following its reference
    {32, "int", "i", R},
    {33, "dim", kOwn, N},  // a second size only for a negative first one
    {34, "global", kOwn, N},
    {35, "dimsize", "bi", R},
    {36, "ctxtext", "v", R},
    {37, "poolsize", "i", R},

    // 128-255: arithmetic, random numbers, strings, typed characters, fonts.
    {128, "abs", "v", R},
    {129, "sgn", "v", R},
    {130, "ceil", "r", R},
    {131, "floor", "r", R},
    {132, "iround", "r", R},
    {133, "sqrt", "r", R},
    {134, "sin", "r", R},
    {135, "cos", "r", R},
    {136, "tan", "r", R},
    {137, "asin", "r", R},
    {138, "acos", "r", R},
    {139, "atan", "r", R},
    {140, "atan2", "rr", R},  // y, x
    {141, "exp", "r", R},
    {142, "log", "r", R},
    {143, "pimul", "r", R},
    {144, "srand", "i", N},
    {145, "frnd", "r", R},
    {146, "rnd", "v", R},
    {147, "asc", "vi", R},       // text, offset
    {148, "mid", "lii", N},      // target, offset, code
    {149, "near", "iiiiii", R},  // x1, y1, x2, y2, dx, dy
    {150, "pow", "rr", R},
    {151, "strlen", "v", R},
    {152, "lefts", "vv", R},  // text, count or pattern
    {153, "rights", "vv", R},
    {154, "keyclear", "", N},
    {155, "inkey", "", R},
    {156, "chr", "i", R},
    {157, "imepos", "ii", N},  // x, y
    {158, "imeoff", "", N},
    {159, "rgb", "iii", R},
    {160, "cmd160", "iii", R},
    {161, "cmd161", "iiiiii", N},
    {162, "cmd162", "iii", N},
    {163, "fontdialog", "", N},
    {164, "strstr", "vv", R},    // text, pattern
    {165, "arrfind", "bvi", R},  // array, value, start
    {166, "mids", "vii", R},     // text, start, length
    {167, "autofontsel", "v", R},
    {168, "imeon", "", N},
    {169, "fontname", "", R},
    {170, "textopt", "ii", R},  // option, value

    // 256-511: time, input, the message pump.
    {256, "wait", "i", N},
    {258, "gettime", "", R},
    {259, "cpuspeed", "", R},
    {260, "mouse", "i", R},
    {261, "cursor", "i", N},
    {262, "pad", kOwn, R},  // a mode, then the query; the mode only for query -1
    {263, "vwait", "", R},
    {264, "setmouse", "ii", N},
    {265, "doevents", "", N},
    {266, "closectl", "i", R},

    // 512-767: frames, plotting, image loads, copies, text.
    {512, "frame", "iiii", R},
    {513, "bmpload", "iiiviii", R},
    {514, "pset", "iiii", N},
    {515, "line", "iiiiii", N},
    {516, "full", "iiiiii", N},
    {517, "copy", "iiiiiiii", N},
    {518, "ccopy", "iiiiiiii", N},
    {519, "print", "iiiiiiis", N},  // frame, x, y, pitch, size, colour, style, text
    {522, "killframe", "i", N},
    {523, "frameprobe", "i", R},
    {524, "framesize", "ii", R},
    {525, "shufull", "iiiiiiii", N},
    {526, "shucopy", "iiiiiiiiii", N},
    {527, "acopy", "iiiiiiiiiiii", N},
    {529, "fulla", "iiiiii", N},
    {530, "blendcopy", "iiiiiiiii", N},
    {532, "point", "iii", R},
    {533, "zcopy", "iiiiiiiiii", N},
    {534, "mozcopy", "iiiiiiiiii", N},
    {535, "gcopy", "iiiiiiiii", N},
    {536, "acmcopy", "iiiiiiiiiiiiiiiii", N},
    {537, "modcopy", "iiiiiiiiiiii", N},
    {538, "ncopy", "iiiiiiii", N},
    {539, "hqcopy", "irriiiiir", N},
    {540, "pscopydiv", "iiiiiiiiiiii", N},
    {541, "print2", "iiiiiiiiis", N},  // ... colour, second colour, background, renderer, text
    {542, "copyrot", "irrrriiiiir", N},
    {543, "copytrans", "irrrrrrirrrrrr", N},
    {544, "copytrape", "iiiiiirrrrrrrr", N},
    {545, "cnvcopy", "iiiiiiiib", N},
    {546, "hzcopy", "iiiiiiiiii", N},
    {547, "clip", kOwn, R},  // the array comes first, only for selector 4
    {548, "getbits", "iiiiiii", R},
    {549, "putbits", "viiiiiii", N},
    {550, "bmpload2", "iiiviii", R},
    {551, "uvcopy", "iiiiiiiiiii", N},

    // 768-1023: the sprite screen.
    {768, "scrinit", "iiii", R},
    {769, "spset", "iiiiii", N},     // sprite, frame, x, y, width, height
    {770, "spmove", "iiiiiiir", N},  // sprite, attributes, x, y, w, h, priority, angle
    {771, "spget", "", R},
    {772, "spreset", "i", N},
    {773, "sp_773", "ii", N},
    {774, "spmove2", "iii", N},
    {775, "sp_775", "i", R},
    {776, "spgroup", "iiii", N},   // group, x offset, y offset, opacity
    {777, "spwave", "iiirrr", N},  // amplitude, first line, end line, speeds
    {778, "scrinfo", "i", R},
    {779, "sp_779", "i", N},
    {782, "spatr", "iiiii", N},
    {783, "sphit", "iii", R},  // sprite (negative: all), x, y

    // 1024-1279: script files, file dates, game data, the shell.
    {1024, "fopen", "vi", R},  // name, mode
    {1025, "fclose", "i", N},
    {1026, "fread", "ili", N},   // handle, target, count
    {1027, "fwrite", "ili", N},  // handle, source, count
    {1028, "fload", "ib", N},    // handle, array
    {1029, "fsave", "ib", N},
    {1030, "fdate", "ii", R},  // handle (0: now), field
    {1031, "cdsearch", "", R},
    {1033, "fnop", "", N},
    {1034, "shellexec", "vv", N},  // file, working folder
    {1035, "fdata", "v", R},

    // 1280-1300: sound channels, the one-shot WAVE, raw samples, MIDI, CD
    // audio, the mixer lines and movies.
    {1280, "midplay", "si", N},  // name, repeat
    {1281, "midstop", "", N},
    {1282, "wavplay", "viiii", N},  // name, priority, volume, pan, mode
    {1283, "sndopen", "si", R},     // name, gain
    {1284, "sndplay", "iiiii", N},  // channel, priority, volume, pan, mode
    {1285, "sndstop", "i", N},
    {1286, "sndclose", "i", N},
    {1287, "midenable", "i", R},
    {1288, "sndnone", "i", R},
    {1289, "cdplay", "ii", N},  // track, repeat
    {1290, "cdstop", "", N},
    {1291, "movieplay", "siiiii", N},  // name, x, y, width, height, volume
    {1292, "wavtime", "", R},
    {1293, "mixervol", "ii", R},    // line, value
    {1294, "rawplay", "iiiib", N},  // priority, volume, pan, loop, samples
    {1295, "sndtime", "i", R},
    {1296, "moviemode", "", R},
    {1297, "moviestate", "", R},
    {1298, "moviestop", "", N},
    {1299, "movieseek", "ii", N},  // from, to
    {1300, "movievol", "i", N},
};

constexpr bool ordered_by_id() {
    for (size_t k = 1; k < std::size(kRows); ++k) {
        if (kRows[k - 1].id >= kRows[k].id) return false;
    }
    return true;
}
static_assert(ordered_by_id(), "command rows must be ordered by id");

constexpr bool signatures_fit() {
    for (const CommandRow& r : kRows) {
        if (!r.signature) continue;
        int n = 0;
        while (r.signature[n] != '\0') ++n;
        if (n > kMaxCommandArgs) return false;
    }
    return true;
}
static_assert(signatures_fit(), "a command takes at most kMaxCommandArgs popped arguments");

}  // namespace

std::span<const CommandRow> command_rows() {
    return kRows;
}

size_t command_row_index(const CommandRow& row) {
    return size_t(&row - kRows);
}

const CommandRow* find_command_row(int32_t id) {
    const auto* end = std::end(kRows);
    const auto* it = std::lower_bound(std::begin(kRows), end, id,
                                      [](const CommandRow& r, int32_t v) { return r.id < v; });
    return it != end && it->id == id ? it : nullptr;
}

const CommandRow* find_command_row(std::string_view name) {
    for (const CommandRow& r : kRows) {
        if (name == r.name) return &r;
    }
    return nullptr;
}

}  // namespace tarv
