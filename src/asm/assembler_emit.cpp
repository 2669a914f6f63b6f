// The assembler's last passes: every statement's offset and operand width,
// then the image bytes.
#include "asm/assembler_passes.h"
#include "asm/assembler_text.h"

namespace tarv::asm_pass {

using namespace asm_text;

// When strings were pooled but no `.strings` line placed them, a Strings statement is added at the
// end, so the pool follows all other output. A Label takes no bytes, so it gets the offset of
// whatever statement follows it.
bool Assembler::layout() {
    if (!pool_.empty() && !strings_line_) {
        Stmt st;
        st.kind = StmtKind::Strings;
        stmts_.push_back(std::move(st));
    }
    int64_t at = 0;
    for (Stmt& st : stmts_) {
        st.offset = at;
        switch (st.kind) {
            case StmtKind::Label:
                break;
            case StmtKind::Instr:
                // An open width is fixed here, once. A label further down still has offset -1, so
                // its value is unknown and the operand gets 32 bits. A value from labels and
                // equates already placed gets the smallest form that fits.
                if (!st.op) choose_width(st);
                at += 1 + st.op->size;
                break;
            case StmtKind::Data:
                at += st.unit * static_cast<int64_t>(st.items.size());
                break;
            case StmtKind::Record:
                at += 2 + static_cast<int64_t>(st.bytes.size());
                break;
            case StmtKind::Text:
                at += static_cast<int64_t>(st.bytes.size());
                break;
            case StmtKind::Strings:
                for (Pooled& p : pool_) {
                    p.offset = at;
                    // Each pooled string is laid out as a record with a 2-byte length in front, so
                    // "hi" takes 4 bytes.
                    at += 2 + static_cast<int64_t>(p.bytes.size());
                }
                break;
        }
        if (at > kMaxImageSize) {
            error(st.line, "the image grows beyond 2 GiB");
            return false;
        }
    }
    return true;
}

void Assembler::choose_width(Stmt& st) {
    std::optional<int64_t> v;
    // A pooled string operand is not evaluated here, so `v` stays empty and it always gets the
    // 4-byte form of its family.
    if (st.pooled < 0) v = eval(st.expr, false, st.line);
    uint8_t size = 4;
    // For example, pushi 3 becomes the operandless opcode kPushSmall+3, pushi 200 gets a 1-byte
    // operand, pushi 300 gets 2 bytes, and pushi -1 or an unknown value gets 4.
    if (v && st.family == "pushi" && *v >= 0 && *v <= 4) {
        st.op = opcode_info(static_cast<uint8_t>(opcode::kPushSmall + *v));
        return;
    }
    if (v && *v >= 0 && *v <= 0xFF)
        size = 1;
    else if (v && *v >= 0 && *v <= 0xFFFF)
        size = 2;
    st.op = find_opcode(st.family, size);
}

void Assembler::emit(std::vector<uint8_t>& image) {
    std::string out;
    for (Stmt& st : stmts_) {
        switch (st.kind) {
            case StmtKind::Label:
                break;
            case StmtKind::Instr:
                emit_instr(st, out);
                break;
            case StmtKind::Data:
                for (const Expr& e : st.items) {
                    std::optional<int64_t> v = eval(e, true, st.line);
                    if (!v) continue;
                    const int bits = st.unit * 8;
                    // Both signed and unsigned readings are accepted: for .byte (8 bits) the range
                    // is -128..255.
                    const int64_t lo = -(int64_t{1} << (bits - 1));
                    const int64_t hi = (int64_t{1} << bits) - 1;
                    if (*v < lo || *v > hi) {
                        error(st.line, "value " + std::to_string(*v) + " does not fit in " +
                                           std::to_string(bits) + " bits");
                    }
                    // The item is written even after a range error, as its low bytes in two's
                    // complement.
                    put_le(out, static_cast<uint64_t>(*v), st.unit);
                }
                break;
            case StmtKind::Record:
                put_le(out, st.bytes.size(), 2);
                out += st.bytes;
                break;
            case StmtKind::Text:
                out += st.bytes;
                break;
            case StmtKind::Strings:
                for (const Pooled& p : pool_) {
                    put_le(out, p.bytes.size(), 2);
                    out += p.bytes;
                }
                break;
        }
    }
    image.assign(out.begin(), out.end());
}

void Assembler::emit_instr(const Stmt& st, std::string& out) {
    const OpcodeInfo& op = *st.op;
    out += static_cast<char>(op.byte);
    if (op.size == 0) return;
    if (op.kind == OperandKind::Real) {
        put_le(out, st.real_bits, 4);
        return;
    }
    std::optional<int64_t> v;
    if (st.pooled >= 0)
        v = pool_[st.pooled].offset;
    else
        v = eval(st.expr, true, st.line);
    if (!v) {
        // Zeros keep the instruction at the size layout gave it; the final eval has already
        // reported why there is no value.
        put_le(out, 0, op.size);
        return;
    }
    // Only 4-byte operands take negative values: a 1-byte operand holds 0..255, a 2-byte one
    // 0..65535, and a 4-byte one INT32_MIN..0xFFFFFFFF.
    const int64_t lo = op.size == 4 ? INT32_MIN : 0;
    const int64_t hi = (int64_t{1} << (8 * op.size)) - 1;
    if (*v < lo || *v > hi) {
        error(st.line, "value " + std::to_string(*v) + " does not fit in the " +
                           std::to_string(8 * op.size) + "-bit operand of '" + op.mnemonic + "' (" +
                           std::to_string(lo) + ".." + std::to_string(hi) + ")");
    }
    put_le(out, static_cast<uint64_t>(*v), op.size);
}

}  // namespace tarv::asm_pass
