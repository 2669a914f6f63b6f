// Decoding an object image into its translated form. Decoding from a given
// offset always yields the same instructions, so every decoded instruction
// means exactly what the reference interpreter would do from its offset;
// runs end at commands and calls (which end a step anyway), and a run that
// reaches an offset decoded before links to it.
#include "vm/translation.h"

#include <algorithm>
#include <array>

#include "vm/command_set.h"
#include "vm/interpreter.h"
#include "vm/opcode_info.h"
#include "vm/statement_plan.h"
#include "vm/step_ops.h"
#include "vm/value.h"

namespace tarv {
namespace {

// Fields are full words: the translator tests op and kind together, and
// byte fields written one by one and then read as one word stall the store.
struct Decoded {
    bool ok = false;  // false: the operand runs past the image
    TOp op = TOp::kInvalid;
    int32_t kind = 0;
    uint32_t x = 0;
    int32_t len = 1;
};

// How each opcode byte decodes, as the reference interpreter's switch reads
// it: the instruction kind, the value type of a push, the operand width and
// the operand of a one-byte form.
struct ByteForm {
    TOp op = TOp::kInvalid;
    uint8_t kind = 0;
    uint8_t width = 0;
    uint32_t x = 0;
};

constexpr std::array<ByteForm, 256> make_byte_forms() {
    std::array<ByteForm, 256> forms{};
    for (int b = 0; b < 256; ++b) forms[size_t(b)] = {TOp::kInvalid, 0, 0, uint32_t(b)};
    const uint8_t widths[3][2] = {{0x00, 4}, {opcode::kWidth16, 2}, {opcode::kWidth8, 1}};
    for (const auto& [offset, width] : widths) {
        forms[opcode::kPushInt + offset] = {TOp::kPush, uint8_t(VT_INT), width, 0};
        forms[opcode::kPushLabel + offset] = {TOp::kPush, uint8_t(VT_LABEL), width, 0};
        forms[opcode::kPushVariable + offset] = {TOp::kPush, uint8_t(VT_VARIABLE), width, 0};
        forms[opcode::kPushString + offset] = {TOp::kPushString, 0, width, 0};
        forms[opcode::kCommand + offset] = {TOp::kCommand, 0, width, 0};
        forms[opcode::kCall + offset] = {TOp::kCall, 0, width, 0};
    }
    forms[opcode::kPushReal] = {TOp::kPush, uint8_t(VT_REAL), 4, 0};
    forms[opcode::kPushNone] = {TOp::kPush, uint8_t(VT_NONE), 0, 0};
    for (uint8_t b = opcode::kShortGlobal; b <= opcode::kShortReturn; ++b)
        forms[b] = {TOp::kCommand, 0, 0, uint32_t(short_command_id(b))};
    for (int b = opcode::kPushSmall; b <= opcode::kPushSmallLast; ++b)
        forms[size_t(b)] = {TOp::kPush, uint8_t(VT_INT), 0, uint32_t(b - opcode::kPushSmall)};
    for (int b = opcode::kOperatorFirst; b <= opcode::kOperatorLast; ++b)
        forms[size_t(b)] = {TOp::kOperator, 0, 0, uint32_t(b - opcode::kOperatorFirst)};
    return forms;
}
constexpr std::array<ByteForm, 256> kByteForms = make_byte_forms();

// The instruction at pc (0 <= pc < size).
inline Decoded decode(const uint8_t* code, int32_t size, int32_t pc) {
    const ByteForm& form = kByteForms[code[pc]];
    Decoded d;
    d.op = form.op;
    d.kind = form.kind;
    d.x = form.x;
    d.len = 1 + form.width;
    if (form.width == 0) {
        d.ok = true;
    } else if (pc + 1 <= size - form.width) {
        const uint8_t* p = code + pc + 1;
        d.x = form.width == 4 ? uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                                    uint32_t(p[3]) << 24
              : form.width == 2 ? uint32_t(p[0]) | uint32_t(p[1]) << 8
                                : uint32_t(p[0]);
        d.ok = true;
    }
    return d;
}

// The index of an operator in kFusedOperators, or -1.
int fused_index(const Decoded& d) {
    if (d.op != TOp::kOperator) return -1;
    for (int k = 0; k < kFusedOperatorCount; ++k) {
        if (d.x == kFusedOperators[k]) return k;
    }
    return -1;
}

class Translator {
  public:
    Translator(const uint8_t* code, int32_t size, Translation& t)
        : code_(code), size_(size), t_(t) {}

    void run() {
        t_.entry.assign(size_t(size_), -1);
        t_.code.reserve(size_t(size_) + 16);  // never more instructions than bytes, near enough
        t_.fused.reserve(size_t(size_) / 8 + 16);  // a statement takes 10 bytes or more
        pending_.push_back(0);
        drain();
        // Then a sweep over the whole image, so that code reached only
        // through computed labels or after data is decoded too, where it
        // lines up; data decoded on the way is never entered unless
        // something jumps into it, and then it means what it decodes to.
        int32_t pc = 0;
        while (pc < size_) {
            if (t_.entry[size_t(pc)] < 0) {
                decode_run(pc);
                drain();
            }
            const int32_t next = t_.code[size_t(t_.entry[size_t(pc)])].next;
            pc = next > pc ? next : pc + 1;
        }
    }

  private:
    void drain() {
        while (!pending_.empty()) {
            const int32_t start = pending_.back();
            pending_.pop_back();
            if (start >= 0 && start < size_ && t_.entry[size_t(start)] < 0) decode_run(start);
        }
    }

    int32_t emit(const TInsn& insn) {
        t_.code.push_back(insn);
        return int32_t(t_.code.size() - 1);
    }

    void decode_run(int32_t pc) {
        int32_t fused_at = -1;  // the offset whose entry a fused instruction holds
        int32_t fused_end = 0;  // no fusing inside a fused statement's own instructions
        for (;;) {
            if (pc >= size_) {
                emit({.op = TOp::kDirect, .at = pc, .next = pc});
                return;
            }
            if (t_.entry[size_t(pc)] >= 0 && pc != fused_at) {
                emit({.op = TOp::kLink, .at = pc, .next = pc, .x = uint32_t(t_.entry[size_t(pc)])});
                return;
            }
            if (pc >= fused_end && try_fuse(pc)) {
                fused_at = pc;
                fused_end = t_.code.back().next;
                continue;
            }
            const Decoded d = decode(code_, size_, pc);
            const int32_t index = d.ok ? emit({.op = d.op,
                                               .kind = uint8_t(d.kind),
                                               .at = pc,
                                               .next = pc + d.len,
                                               .x = d.x})
                                       : emit({.op = TOp::kDirect, .at = pc, .next = pc});
            if (pc != fused_at) t_.entry[size_t(pc)] = index;
            if (d.ok && d.op == TOp::kPushString) mark_plain_string(t_.code[size_t(index)]);
            if (!d.ok || d.op == TOp::kInvalid) return;
            if (d.op == TOp::kPush && d.kind == VT_LABEL) pending_.push_back(int32_t(d.x));
            if (d.op == TOp::kCall) pending_.push_back(int32_t(d.x));
            if (d.op == TOp::kCommand || d.op == TOp::kCall) {
                pending_.push_back(pc + d.len);
                return;
            }
            pc += d.len;
        }
    }

    // A string record without embedded values expands to its own bytes (at
    // most the expansion limit of them, and no further than the image's
    // end): such a push is marked (kind 1), so that it copies them
    // (plain_record_text) without scanning the record.
    void mark_plain_string(TInsn& in) {
        const int64_t offset = int32_t(in.x);
        if (offset < 0 || offset + 2 > size_) return;
        const int64_t length = int64_t(code_[offset]) | int64_t(code_[offset + 1]) << 8;
        const int64_t end = std::min<int64_t>(offset + 2 + length, size_);
        if (end - offset > 64) {
            if (next_embed(int32_t(offset + 2)) < end) return;
        } else {
            for (int64_t i = offset + 2; i < end; ++i) {
                if (code_[i] >= 0x07 && code_[i] <= 0x0A) return;  // an embed
            }
        }
        in.kind = 1;
    }

    // The offset of the first embed code (0x07-0x0A) at or after `at`, or the
    // image's size. Made in one pass the first time a long record is looked
    // at, so that no long record is scanned for each push of it.
    int32_t next_embed(int32_t at) {
        if (next_embed_.empty()) {
            next_embed_.resize(size_t(size_));
            int32_t next = size_;
            for (int32_t i = size_ - 1; i >= 0; --i) {
                if (code_[i] >= 0x07 && code_[i] <= 0x0A) next = i;
                next_embed_[size_t(i)] = next;
            }
        }
        return next_embed_[size_t(at)];
    }

    // Decodes up to n instructions from pc for a fused pattern; stops early at
    // an offset that is already decoded or an operand past the image.
    // `have` instructions are in `out` already.
    int look_ahead(int32_t pc, Decoded* out, int n, int have = 0) {
        int k = have;
        for (int j = 0; j < have; ++j) pc += out[j].len;
        for (; k < n && pc < size_; ++k) {
            if (k > 0 && t_.entry[size_t(pc)] >= 0) break;
            out[k] = decode(code_, size_, pc);
            if (!out[k].ok) break;
            pc += out[k].len;
        }
        return k;
    }

    static bool plain(const Decoded& d) {
        return d.op == TOp::kPush && (d.kind == VT_INT || d.kind == VT_VARIABLE);
    }
    static bool is_operator(const Decoded& d, int op) {
        return d.op == TOp::kOperator && d.x == uint32_t(op);
    }
    static bool is_command(const Decoded& d, int32_t id) {
        return d.op == TOp::kCommand && d.x == uint32_t(id);
    }
    static uint8_t operand_kind(const Decoded& d) {
        return d.kind == VT_VARIABLE ? kOperandVar : kOperandInt;
    }

    // Emits a fused instruction for the statement at pc, when it is one of
    // the fused shapes; its plain instructions are decoded after it.
    bool try_fuse(int32_t pc) {
        // Every fused shape starts with pushv or pushl; planned assignments
        // may also start with an integer (an element's index).
        const uint8_t first = code_[pc] & 0x0F;
        if (code_[pc] > opcode::kPushVariable + opcode::kWidth8 ||
            (first != opcode::kPushVariable && first != opcode::kPushLabel)) {
            const ByteForm& form = kByteForms[code_[pc]];
            return form.op == TOp::kPush && form.kind == VT_INT && try_plan(pc);
        }
        Decoded d[6];
        int n = look_ahead(pc, d, 2);
        if (n < 2 || d[0].op != TOp::kPush || !(plain(d[1]) || d[0].kind == VT_LABEL))
            return try_plan(pc);
        if (plain(d[1])) n = look_ahead(pc, d, 6, 2);
        TInsn f{.at = pc};
        FusedStatement s{.x = d[0].x};
        if (d[0].kind == VT_VARIABLE && plain(d[1])) {
            s.a_kind = operand_kind(d[1]);
            s.a = d[1].x;
            if (n >= 6 && plain(d[2]) && fused_index(d[3]) >= 0 && is_operator(d[4], kOpSet) &&
                is_operator(d[5], kOpEndStatement)) {
                s.b_kind = operand_kind(d[2]);
                s.b = d[2].x;
                f.op = fused_variant(TOp::kSetBinary, fused_index(d[3]), s.a_kind, s.b_kind);
                f.skip = 6;
            } else if (n >= 4 && is_operator(d[2], kOpSet) && is_operator(d[3], kOpEndStatement)) {
                f.op = TOp::kSetValue;
                f.skip = 4;
            } else {
                return try_plan(pc);
            }
        } else if (d[0].kind == VT_LABEL) {
            if (n >= 5 && int32_t(d[0].x) >= 0 && plain(d[1]) && plain(d[2]) &&
                fused_index(d[3]) >= 0 &&
                (is_command(d[4], command_id::kIfGoto) || is_command(d[4], command_id::kNifGoto))) {
                f.kind = is_command(d[4], command_id::kIfGoto) ? 1 : 0;
                s.a_kind = operand_kind(d[1]);
                s.a = d[1].x;
                s.b_kind = operand_kind(d[2]);
                s.b = d[2].x;
                f.op = fused_variant(TOp::kBranch, fused_index(d[3]), s.a_kind, s.b_kind);
                f.skip = 5;
            } else if (is_command(d[1], command_id::kGoto) ||
                       is_command(d[1], command_id::kGotoAlt)) {
                f.op = TOp::kJump;
                f.skip = 2;
            } else {
                return try_plan(pc);
            }
        } else {
            return try_plan(pc);
        }
        int32_t len = 0;
        for (int k = 0; k < f.skip; ++k) len += d[k].len;
        f.next = pc + len;
        if (f.op == TOp::kJump) {
            f.x = s.x;
        } else {
            f.x = uint32_t(t_.fused.size());
            t_.fused.push_back(s);
        }
        t_.entry[size_t(pc)] = emit(f);
        return true;
    }

    // Emits a planned statement for pc, when the instructions from it are
    // pushes of integers and variables and never-faulting operators ending
    // in `set; eos` (after a variable or an integer) or in ifgoto / nifgoto (after a
    // label). Whether it can run planned is decided when it runs.
    bool try_plan(int32_t pc) {
        const ByteForm& form = kByteForms[code_[pc]];
        const bool label = form.op == TOp::kPush && form.kind == VT_LABEL;
        TInsn f{.op = label ? TOp::kPlannedJump : TOp::kPlanned, .at = pc};
        int32_t at = pc;
        for (int k = 0; k < kPlanInstructions && at < size_; ++k) {
            if (k > 0 && t_.entry[size_t(at)] >= 0) return false;
            const Decoded d = decode(code_, size_, at);
            if (!d.ok) return false;
            at += d.len;
            if (k == 0 || plain(d) || fused_index(d) >= 0) continue;
            bool end = false;
            if (!label && is_operator(d, kOpSet) && at < size_) {
                const Decoded after = decode(code_, size_, at);
                end = t_.entry[size_t(at)] < 0 && is_operator(after, kOpEndStatement);
                at += after.len;
                ++k;
            } else if (label) {
                end = is_command(d, command_id::kIfGoto) || is_command(d, command_id::kNifGoto);
            }
            if (!end || k + 1 < 3) return false;
            f.skip = uint8_t(k + 1);
            f.next = at;
            f.x = uint32_t(t_.plans.size());
            t_.plans.emplace_back();
            t_.entry[size_t(pc)] = emit(f);
            return true;
        }
        return false;
    }

    const uint8_t* code_;
    int32_t size_;
    Translation& t_;
    std::vector<int32_t> pending_;
    std::vector<int32_t> next_embed_;  // see next_embed()
};

}  // namespace

std::shared_ptr<const Translation> translate_image(const uint8_t* data, int32_t size) {
    auto t = std::make_shared<Translation>();
    t->data = data;
    t->size = data ? size : 0;
    if (data && size > 0) Translator(data, size, *t).run();
    return t;
}

}  // namespace tarv
