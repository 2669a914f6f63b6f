// A script machine over a fake host with one context, and helpers to build
// object images byte by byte, run them and look at values and boxes.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "common/sjis.h"
#include "vm/args.h"
#include "vm/context.h"
#include "vm/fake_host.h"
#include "vm/interpreter.h"
#include "vm/opcode_info.h"
#include "vm/value.h"
#include "vm/vm_state.h"

namespace tarv::test {

// Little-endian object image builder.
struct Code {
    std::vector<uint8_t> bytes;

    int32_t here() const { return int32_t(bytes.size()); }
    Code& byte(uint8_t b) {
        bytes.push_back(b);
        return *this;
    }
    Code& u16(uint32_t v) { return byte(uint8_t(v)).byte(uint8_t(v >> 8)); }
    Code& u32(uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
    Code& i(int32_t v) { return byte(0x00).u32(uint32_t(v)); }  // push integer
    Code& r(float f) {
        uint32_t u;
        std::memcpy(&u, &f, 4);
        return byte(0x01).u32(u);
    }
    Code& var(int32_t id) { return byte(0x07).u32(uint32_t(id)); }
    Code& label(int32_t offset) { return byte(0x03).u32(uint32_t(offset)); }
    Code& str(int32_t record) { return byte(0x02).u32(uint32_t(record)); }
    Code& op(uint8_t opcode) { return byte(opcode); }
    Code& cmd(int32_t id) { return byte(0x05).u32(uint32_t(id)); }
    Code& call(int32_t target) { return byte(0x06).u32(uint32_t(target)); }
    // A string record; returns its offset.
    int32_t record(const std::string& text) {
        const int32_t at = here();
        u16(uint32_t(text.size()));
        for (char c : text) byte(uint8_t(c));
        return at;
    }
    void patch32(int32_t at, uint32_t v) {
        for (int k = 0; k < 4; ++k) bytes[size_t(at + k)] = uint8_t(v >> (8 * k));
    }
};

// Opcodes used by the tests.
enum : uint8_t {
    kEq = opcode::kOperatorFirst + kOpEq,
    kNe = opcode::kOperatorFirst + kOpNe,
    kGe = opcode::kOperatorFirst + kOpGe,
    kLe = opcode::kOperatorFirst + kOpLe,
    kShl = opcode::kOperatorFirst + kOpShl,
    kShr = opcode::kOperatorFirst + kOpShr,
    kAdd = opcode::kOperatorFirst + kOpAdd,
    kSub = opcode::kOperatorFirst + kOpSub,
    kMul = opcode::kOperatorFirst + kOpMul,
    kAnd = opcode::kOperatorFirst + kOpAnd,
    kDiv = opcode::kOperatorFirst + kOpDiv,
    kMod = opcode::kOperatorFirst + kOpMod,
    kGt = opcode::kOperatorFirst + kOpGt,
    kLt = opcode::kOperatorFirst + kOpLt,
    kEnd = opcode::kOperatorFirst + kOpEndStatement,
    kAssign = opcode::kOperatorFirst + kOpSet,
    kNeg = opcode::kOperatorFirst + kOpNeg,
    kAddAssign = opcode::kOperatorFirst + kOpAddSet,
    kInc = opcode::kOperatorFirst + kOpInc,
    kIntDiv = opcode::kOperatorFirst + kOpIntDiv,
};

class VmTest : public ::testing::Test {
  protected:
    VmTest() { ctx = create_context(vm, 0); }

    // Makes `code` the context's image and readies it to run.
    void load(ScriptContext& c, const Code& code) {
        own_image(c.code, code.bytes);
        c.ended = false;
        c.name = "test";
        c.line = -1;
    }
    // Runs steps until the context ends or the game stops (at most n steps).
    void run(const Code& code, int n = 10000) {
        load(*ctx, code);
        for (int k = 0; k < n && !ctx->ended && !host.quit; ++k) run_step(vm, *ctx);
    }

    Value* top(int below = 0) { return ctx->stack[size_t(ctx->sp - 1 - below)]; }
    int32_t top_int() { return top()->i; }
    std::string top_text() { return std::string(string_text(vm, top())); }
    const Value* global_value(int32_t id) {
        VarBody* b = vm.global_store.find(id);
        return b ? b->slots[0] : nullptr;
    }
    const Value* local_value(int32_t id, size_t slot = 0) {
        VarBody* b = ctx->locals.find(id);
        return b && slot < b->slots.size() ? b->slots[slot] : nullptr;
    }

    // Box texts and titles in UTF-8, as shown.
    size_t box_count() { return host.boxes.size(); }
    std::string box_text(size_t k = 0) { return host.boxes.at(k).text_utf8; }
    std::string box_title(size_t k = 0) { return host.boxes.at(k).title_utf8; }
    std::string last_box() { return box_count() ? host.boxes.back().text_utf8 : ""; }
    bool stopped() { return host.quit != 0; }

    FakeVm fake;
    FakeHost& host = fake.host;
    VmState& vm = fake.vm;
    ScriptContext* ctx = nullptr;
};

// The same tests on both forms of the machine: the translated form
// (parameter true) and the reference interpreter (false).
class VmBoth : public VmTest, public ::testing::WithParamInterface<bool> {
  protected:
    VmBoth() { vm.translated = GetParam(); }
};

// The symptom line of a fault report.
inline bool has_symptom(const std::string& text, const std::string& symptom) {
    return text.find("症状：" + symptom + "\n") != std::string::npos;
}

}  // namespace tarv::test
