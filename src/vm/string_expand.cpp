// Expansion of string records: the text with the values of variables and
// of popped values inserted, optionally in full-width characters.
#include <algorithm>
#include <array>

#include "common/sjis.h"
#include "vm/interpreter.h"
#include "vm/stack_args.h"
#include "vm/value.h"
#include "vm/vm_state.h"

namespace tarv {
namespace {

// The byte cap that the expanded output never passes.
constexpr size_t kExpandLimit = size_t(kStringExpandLimit);

// Full-width Shift_JIS code of each single byte, 0 where there is none.
const std::array<uint16_t, 256>& full_width_table() {
    // Built once, on first use. Each fill maps a run of single bytes, starting at first, to
    // consecutive two-byte codes converted by sjis. If the conversion is not exactly two bytes per
    // character, that run is left 0 and its bytes pass through unchanged.
    static const std::array<uint16_t, 256> table = [] {
        std::array<uint16_t, 256> t{};
        auto fill = [&t](int first, const char* utf8, int count) {
            const std::string s = sjis(utf8);
            if (s.size() != size_t(count) * 2) return;
            for (int k = 0; k < count; ++k) {
                t[size_t(first + k)] =
                    uint16_t(uint8_t(s[size_t(2 * k)]) << 8 | uint8_t(s[size_t(2 * k + 1)]));
            }
        };
        fill(0x20,
             "　！＂＃＄％＆＇（）＊＋，－．／０１２３４５６７８９：；＜＝＞？"
             "＠ＡＢＣＤＥＦＧＨＩＪＫＬＭＮＯＰＱＲＳＴＵＶＷＸＹＺ［＼］＾＿"
             "｀ａｂｃｄｅｆｇｈｉｊｋｌｍｎｏｐｑｒｓｔｕｖｗｘｙｚ｛｜｝～",
             0x7F - 0x20);
        fill(0xA1,
             "。「」、・ヲァィゥェォャュョッーアイウエオカキクケコサシスセソ"
             "タチツテトナニヌネノハヒフヘホマミムメモヤユヨラリルレロワン゛゜",
             0xE0 - 0xA1);
        return t;
    }();
    return table;
}

int32_t read_i32(const uint8_t* p) {
    // Little-endian: the bytes 01 02 00 00 read as 0x0201.
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                   uint32_t(p[3]) << 24);
}

int32_t read_digits(const uint8_t* p) {
    // Four ASCII digits: "0042" gives 42. The bytes are not checked to be digits.
    return (p[0] - '0') * 1000 + (p[1] - '0') * 100 + (p[2] - '0') * 10 + (p[3] - '0');
}

// Appends without going past the limit or splitting a double-byte character.
void append_bounded(std::string& out, std::string_view piece) {
    for (size_t i = 0; i < piece.size();) {
        // A lead byte takes its trail byte with it; a lead byte at the end of the piece goes
        // alone.
        const size_t step = is_sjis_lead(uint8_t(piece[i])) && i + 1 < piece.size() ? 2 : 1;
        if (out.size() + step > kExpandLimit) return;
        out.append(piece.substr(i, step));
        i += step;
    }
}

}  // namespace

std::string to_full_width(std::string_view text) {
    const auto& table = full_width_table();
    std::string out;
    out.reserve(text.size() * 2);
    for (size_t i = 0; i < text.size(); ++i) {
        const uint8_t b = uint8_t(text[i]);
        // Existing double-byte characters are copied intact, so their trail bytes are never looked
        // up in the table.
        if (is_sjis_lead(b) && i + 1 < text.size()) {
            out += text[i];
            out += text[++i];
        } else if (const uint16_t w = table[b]) {
            out += char(w >> 8);
            out += char(w & 0xFF);
        } else {
            out += char(b);
        }
    }
    return out;
}

std::string expand_string(VmState& vm, ScriptContext& ctx, int32_t offset) {
    std::string out;
    const uint8_t* code = ctx.code.data;
    const int64_t size = ctx.code.size;
    // A record is a 2-byte little-endian length followed by that many bytes; the end is clipped to
    // the code size. For offset 100 and length 10, the bytes read are 102 through 111.
    if (!code || offset < 0 || int64_t(offset) + 2 > size) return out;
    const int64_t length = int64_t(code[offset]) | int64_t(code[offset + 1]) << 8;
    const int64_t end = std::min<int64_t>(int64_t(offset) + 2 + length, size);
    // Stands in when a pop yields no value without failing; a failed pop prints null instead.
    const Value none{VT_NONE, {0}};

    // The first slot of variable `id` (local, else global); false when
    // neither store has it (nothing is inserted then).
    auto first_slot = [&](int32_t id, const Value*& v) {
        VarBody* body = ctx.locals.find(id);
        if (!body) body = vm.global_store.find(id);
        if (!body) return false;
        v = body->slots.empty() ? nullptr : body->slots[0];
        return true;
    };
    auto insert = [&](const std::string& text, int32_t flag) {
        // Flag 1 converts the text to full width; any other flag inserts it as is.
        append_bounded(out, flag == 1 ? to_full_width(text) : text);
    };
    // A value popped as ngetvar pops it; printed by `print`, then released.
    auto insert_popped = [&](auto print) {
        bool failed = false;
        Value* v = ngetvar_checked(vm, ctx, true, failed);
        print(v ? v : failed ? nullptr : &none);
        pool_release(vm, v);
    };

    for (int64_t i = offset + 2; i < end;) {
        const uint8_t b = code[i++];
        switch (b) {
            case 0x07: {
                // A variable reference whose four id digits run past the record ends the expansion
                // with what has been built so far.
                if (i + 4 > end) return out;
                const int32_t id = read_digits(code + i);
                i += 4;
                const Value* v = nullptr;
                if (first_slot(id, v)) insert(format_value(vm, v, id), 0);
                break;
            }
            case 0x08: {
                // The 16 operand bytes hold the width at 0, the flag at 8 and four id digits at
                // 12; bytes 4 to 7 are skipped.
                if (i + 16 > end) return out;
                const int32_t width = read_i32(code + i);
                const int32_t flag = read_i32(code + i + 8);
                const int32_t id = read_digits(code + i + 12);
                i += 16;
                const Value* v = nullptr;
                if (first_slot(id, v)) insert(format_value_width(vm, v, width), flag);
                break;
            }
            case 0x09:
                insert_popped([&](const Value* v) { insert(format_value(vm, v, 0), 0); });
                break;
            case 0x0A: {
                // The popped-value form has the same width and flag layout without the id, so its
                // operand is 12 bytes.
                if (i + 12 > end) return out;
                const int32_t width = read_i32(code + i);
                const int32_t flag = read_i32(code + i + 8);
                i += 12;
                insert_popped(
                    [&](const Value* v) { insert(format_value_width(vm, v, width), flag); });
                break;
            }
            default:
                // Any other byte is literal text, kept only while the output is below the limit.
                if (out.size() < kExpandLimit) out += char(b);
        }
    }
    return out;
}

}  // namespace tarv
