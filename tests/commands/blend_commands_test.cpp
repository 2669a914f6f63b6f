// The copy commands as a script runs them: argument order, labels, the
// cnvcopy array check.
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
    if (!body) body = rig.ctx->locals.create(7);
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

}  // namespace
}  // namespace tarv
