// The copy commands as a script runs them: argument order (integers and
// reals mixed), labels, the cnvcopy array check, an argument that cannot be
// read.
#include <gtest/gtest.h>

#include "frame_rig.h"
#include "vm/var_store.h"

namespace tarv {
namespace {

using frame_test::px;
using frame_test::Rig;
using frame_test::set_px;

// Pushes array variable 7 of `n` elements holding `values` then zeros.
void push_array(Rig& rig, int32_t n, std::initializer_list<int32_t> values) {
    VarBody* body = rig.ctx->locals.find(7);
    if (!body) body = rig.ctx->locals.create(rig.engine.vm, 7);
    ASSERT_TRUE(resize_body(rig.engine.vm, *body, n, 0));
    int32_t k = 0;
    for (int32_t v : values) {
        pool_release(rig.engine.vm, body->slots[size_t(k)]);
        body->slots[size_t(k++)] = make_int(rig.engine.vm, v);
    }
    Value* var = pool_alloc(rig.engine.vm);
    var->type = VT_VARIABLE;
    var->i = 7;
    push(*rig.ctx, var);
}

TEST(BlendCommands, ArgumentOrderAndLabels) {
    Rig rig;
    const int32_t src = rig.run("frame", {4, 4, 32, 0});
    const int32_t dst = rig.run("frame", {4, 4, 32, 0});
    set_px(rig.frame(src), 1, 2, 0x00FF8040);
    rig.run("blendcopy", {src, 1, 2, dst, 3, 0, 1, 1, 256});
    EXPECT_EQ(px(rig.frame(dst), 3, 0), 0x00FF8040u);
    rig.run("zcopy", {src, 0, 0, 4, 4, dst, 4, 0, -4, 4});  // mirrored: columns 0..3 reversed
    EXPECT_EQ(px(rig.frame(dst), 2, 2), 0x00FF8040u);
    rig.run("shufull", {dst, 0, 0, 4, 4, 0x11223344, 0, 256});
    EXPECT_EQ(px(rig.frame(dst), 3, 3), 0x11223344u);
    EXPECT_EQ(rig.last_box(), "");

    rig.run("acopy", {src, 0, 0, 99, 0, 0, dst, 0, 0, 1, 1, 0});
    EXPECT_NE(rig.last_box().find("acopy(sour2)"), std::string::npos) << rig.last_box();
}

TEST(BlendCommands, CnvcopyNeedsExactly256Elements) {
    Rig rig;
    const int32_t src = rig.run("frame", {2, 1, 8, 0});
    const int32_t dst = rig.run("frame", {2, 1, 32, 0});
    set_px(rig.frame(src), 1, 0, 1);
    for (int32_t a : {src, 0, 0, dst, 0, 0, 2, 1}) push_int(rig.engine.vm, *rig.ctx, a);
    push_array(rig, 255, {0, int32_t(0xFF123456)});
    rig.finish("cnvcopy", 9);
    EXPECT_NE(rig.last_box().find("cnvcopy"), std::string::npos);
    EXPECT_EQ(px(rig.frame(dst), 1, 0), 0u);
}

TEST(BlendCommands, CnvcopyLooksUpTheTable) {
    Rig rig;
    const int32_t src = rig.run("frame", {2, 1, 8, 0});
    const int32_t dst = rig.run("frame", {2, 1, 32, 0});
    set_px(rig.frame(src), 1, 0, 1);
    for (int32_t a : {src, 0, 0, dst, 0, 0, 2, 1}) push_int(rig.engine.vm, *rig.ctx, a);
    push_array(rig, 256, {0, int32_t(0xFF123456)});
    rig.finish("cnvcopy", 9);
    EXPECT_EQ(rig.last_box(), "");
    EXPECT_EQ(px(rig.frame(dst), 1, 0), 0xFF123456u);
}

// Pushes integers and reals in script order: a real where `kinds` has an r.
void push_mixed(Rig& rig, std::initializer_list<double> args, const char* kinds) {
    size_t k = 0;
    for (double v : args) {
        if (kinds[k++] == 'r') {
            push_real(rig.engine.vm, *rig.ctx, float(v));
        } else {
            push_int(rig.engine.vm, *rig.ctx, int32_t(v));
        }
    }
}

// A 4 x 4 source of one colour, so that whatever the mapping samples is it,
// and an empty 4 x 4 destination.
struct SolidPair {
    explicit SolidPair(Rig& rig)
        : src(rig.run("frame", {4, 4, 32, 0})), dst(rig.run("frame", {4, 4, 32, 0})) {
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 4; ++x) set_px(rig.frame(src), x, y, kColour);
        }
    }
    static constexpr uint32_t kColour = 0x00406080;
    int32_t src, dst;
};

TEST(BlendCommands, RealArgumentsSitBetweenTheIntegers) {
    Rig rig;
    SolidPair p(rig);
    set_px(rig.frame(p.src), 1, 2, 0x00FF8040);
    // hqcopy: source, real x and y, destination, x, y, w, h, real exponent.
    push_mixed(rig, {double(p.src), 1.0, 2.0, double(p.dst), 3, 0, 1, 1, 1.0}, "irriiiiir");
    EXPECT_EQ(rig.finish("hqcopy", 9), -999);
    EXPECT_EQ(px(rig.frame(p.dst), 3, 0) & 0xFFFFFFu, 0xFF8040u);
    EXPECT_EQ(px(rig.frame(p.dst), 0, 0), 0u);
    EXPECT_EQ(rig.ctx->sp, 0);
    EXPECT_EQ(rig.last_box(), "");
}

TEST(BlendCommands, MappedCopiesReadTheirCornersInOrder) {
    {
        Rig rig;
        SolidPair p(rig);
        // copyrot: source, rectangle a b c d (reals), destination, x, y, w, h, angle.
        push_mixed(rig, {double(p.src), 0, 0, 4, 4, double(p.dst), 0, 0, 2, 2, 0.0}, "irrrriiiiir");
        rig.finish("copyrot", 11);
        EXPECT_EQ(px(rig.frame(p.dst), 1, 1) & 0xFFFFFFu, SolidPair::kColour);
        EXPECT_EQ(px(rig.frame(p.dst), 3, 3), 0u);  // outside the 2 x 2 rectangle
        EXPECT_EQ(rig.ctx->sp, 0);
        EXPECT_EQ(rig.last_box(), "");
    }
    {
        Rig rig;
        SolidPair p(rig);
        // copytrans: source and its triangle, destination and its triangle.
        push_mixed(rig, {double(p.src), 0, 0, 4, 0, 0, 4, double(p.dst), 0, 0, 4, 0, 0, 4},
                   "irrrrrrirrrrrr");
        rig.finish("copytrans", 14);
        EXPECT_EQ(px(rig.frame(p.dst), 1, 1) & 0xFFFFFFu, SolidPair::kColour);
        EXPECT_EQ(px(rig.frame(p.dst), 3, 3), 0u);  // beyond the diagonal
        EXPECT_EQ(rig.ctx->sp, 0);
        EXPECT_EQ(rig.last_box(), "");
    }
    {
        Rig rig;
        SolidPair p(rig);
        // copytrape: source, its rectangle, destination, then four real corners.
        push_mixed(rig, {double(p.src), 0, 0, 4, 4, double(p.dst), 0, 0, 2, 0, 0, 2, 2, 2},
                   "iiiiiirrrrrrrr");
        rig.finish("copytrape", 14);
        EXPECT_EQ(px(rig.frame(p.dst), 1, 1) & 0xFFFFFFu, SolidPair::kColour);
        EXPECT_EQ(px(rig.frame(p.dst), 3, 3), 0u);
        EXPECT_EQ(rig.ctx->sp, 0);
        EXPECT_EQ(rig.last_box(), "");
    }
}

TEST(BlendCommands, AnUnreadableArgumentStopsTheCommandAfterPoppingAll) {
    Rig rig;
    SolidPair p(rig);
    // An empty entry where the width belongs: one report, every argument
    // popped, and the handler (which would report the missing destination 99)
    // not run.
    for (int32_t a : {p.src, 0, 0, 99, 0, 0}) push_int(rig.engine.vm, *rig.ctx, a);
    push(*rig.ctx, nullptr);
    for (int32_t a : {4, 256}) push_int(rig.engine.vm, *rig.ctx, a);
    rig.finish("blendcopy", 9);
    EXPECT_EQ(rig.ctx->sp, 0);
    EXPECT_EQ(rig.platform.shown_boxes().size(), 1u);
    EXPECT_NE(rig.last_box().find("パラメータがありません"), std::string::npos) << rig.last_box();
    EXPECT_TRUE(rig.ctx->ended);
}

}  // namespace
}  // namespace tarv
