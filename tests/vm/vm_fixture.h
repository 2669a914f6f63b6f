// A headless engine with one context and helpers to build object images
// byte by byte, run them and look at values and boxes.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "common/sjis.h"
#include "engine.h"
#include "platform/headless/headless_platform.h"
#include "vm/args.h"
#include "vm/context.h"
#include "vm/interpreter.h"
#include "vm/value.h"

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
    kEq = 0x80,
    kNe = 0x81,
    kGe = 0x83,
    kLe = 0x84,
    kShl = 0x85,
    kShr = 0x86,
    kAdd = 0x89,
    kSub = 0x8A,
    kMul = 0x8B,
    kDiv = 0x8C,
    kMod = 0x8D,
    kGt = 0x8E,
    kLt = 0x8F,
    kEnd = 0x95,
    kAssign = 0x97,
    kNeg = 0x98,
    kAddAssign = 0x99,
    kInc = 0x9B,
    kIntDiv = 0x9D,
};

class VmTest : public ::testing::Test {
  protected:
    VmTest() : engine(platform) { ctx = create_context(engine, 0); }

    // Makes `code` the context's image and readies it to run.
    void load(ScriptContext& c, const Code& code) {
        c.code.owned = code.bytes;
        c.code.data = c.code.owned.data();
        c.code.size = int32_t(c.code.owned.size());
        c.code.pc = 0;
        c.code.cached = false;
        c.ended = false;
        c.name = "test";
        c.line = -1;
    }
    // Runs steps until the context ends or the game stops (at most n steps).
    void run(const Code& code, int n = 10000) {
        load(*ctx, code);
        for (int k = 0; k < n && !ctx->ended && !engine.shell.quit_flag; ++k)
            run_step(engine, *ctx);
    }

    Value* top(int below = 0) { return ctx->stack[size_t(ctx->sp - 1 - below)]; }
    int32_t top_int() { return top()->i; }
    std::string top_text() { return std::string(string_text(engine, top())); }
    const Value* global_value(int32_t id) {
        VarBody* b = engine.vm.global_store.find(id);
        return b ? b->slots[0] : nullptr;
    }
    const Value* local_value(int32_t id, size_t slot = 0) {
        VarBody* b = ctx->locals.find(id);
        return b && slot < b->slots.size() ? b->slots[slot] : nullptr;
    }

    // Box texts and titles in UTF-8, as shown.
    size_t box_count() { return platform.shown_boxes().size(); }
    std::string box_text(size_t k = 0) { return platform.shown_boxes().at(k).text_utf8; }
    std::string box_title(size_t k = 0) { return platform.shown_boxes().at(k).title_utf8; }
    std::string last_box() { return box_count() ? platform.shown_boxes().back().text_utf8 : ""; }
    bool stopped() { return engine.shell.quit_flag != 0; }

    HeadlessPlatform platform;
    Engine engine;
    ScriptContext* ctx = nullptr;
};

// The symptom line of a fault report.
inline bool has_symptom(const std::string& text, const std::string& symptom) {
    return text.find("症状：" + symptom + "\n") != std::string::npos;
}

}  // namespace tarv::test
