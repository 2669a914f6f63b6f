// The frame group's blended, patterned, scaled and transformed copies:
// each handler reads the arguments the machine popped (in script order),
// validates and waits on its frames with the command's labels, draws, and
// reports the changed points.
#include <cmath>
#include <string>

#include "commands/command_table.h"
#include "common/sjis.h"
#include "runtime/engine.h"
#include "gfx/blend_copy.h"
#include "gfx/dissolve.h"
#include "gfx/filter_subpixel.h"
#include "gfx/frame_ops.h"
#include "gfx/mosaic_copy.h"
#include "gfx/rotate_copy.h"
#include "gfx/touch.h"
#include "gfx/transform_copy.h"
#include "gfx/zoom_copy.h"
#include "screen/frame_slots.h"
#include "vm/args.h"
#include "vm/command_args.h"
#include "vm/value.h"
#include "vm/var_store.h"

namespace tarv {
namespace {

// Arguments: frame, x, y, w, h, colour, low, high. The colour is reinterpreted as unsigned, and
// low and high go to dissolve_fill together with the frame tables.
void cmd_shufull(Engine& e, ScriptContext& c, CommandArgs& a) {
    const int32_t frame = a.integer(0);
    const int32_t x = a.integer(1);
    const int32_t y = a.integer(2);
    const int32_t w = a.integer(3);
    const int32_t h = a.integer(4);
    const int32_t colour = a.integer(5);
    const int32_t low = a.integer(6);
    const int32_t high = a.integer(7);
    // A null result means the frame check failed, and the command ends without drawing.
    Frame* f = ready_frame(e.screen_view, c, frame, "shufull");
    if (!f) return;
    TouchReport r;
    dissolve_fill({*f, x, y}, {w, h}, uint32_t(colour), low, high, e.frames.tables, &r);
    // Passes the report so only the points dissolve_fill changed are marked.
    mark_touched(*f, r);
}

void cmd_shucopy(Engine& e, ScriptContext& c, CommandArgs& a) {
    const int32_t src = a.integer(0);
    const int32_t sx = a.integer(1);
    const int32_t sy = a.integer(2);
    const int32_t dst = a.integer(3);
    const int32_t dx = a.integer(4);
    const int32_t dy = a.integer(5);
    const int32_t w = a.integer(6);
    const int32_t h = a.integer(7);
    const int32_t low = a.integer(8);
    const int32_t high = a.integer(9);
    // Frames are checked source first, then destination. The first failure returns before ready(),
    // so waiting happens only once every frame has passed its check.
    FramesForDrawing frames(e.screen_view, c);
    Frame* s = frames.use(src, "shucopy(sour)");
    if (!s) return;
    Frame* d = frames.use(dst, "shucopy(dest)");
    if (!d) return;
    frames.ready();
    TouchReport r;
    dissolve_copy({*d, dx, dy}, {*s, sx, sy}, {w, h}, low, high, e.frames.tables, &r);
    mark_touched(*d, r);
}

// Arguments: the first source with its position, the second source with its position, the
// destination with its position, then w, h and the rate passed to blend_copy.
void cmd_acopy(Engine& e, ScriptContext& c, CommandArgs& args) {
    const int32_t srca = args.integer(0);
    const int32_t ax = args.integer(1);
    const int32_t ay = args.integer(2);
    const int32_t srcb = args.integer(3);
    const int32_t bx = args.integer(4);
    const int32_t by = args.integer(5);
    const int32_t dst = args.integer(6);
    const int32_t dx = args.integer(7);
    const int32_t dy = args.integer(8);
    const int32_t w = args.integer(9);
    const int32_t h = args.integer(10);
    const int32_t rate = args.integer(11);
    FramesForDrawing frames(e.screen_view, c);
    Frame* a = frames.use(srca, "acopy(sour1)");
    if (!a) return;
    Frame* b = frames.use(srcb, "acopy(sour2)");
    if (!b) return;
    Frame* d = frames.use(dst, "acopy(dest)");
    if (!d) return;
    frames.ready();
    TouchReport r;
    blend_copy({*d, dx, dy}, {*a, ax, ay}, {*b, bx, by}, {w, h}, rate, &r);
    mark_touched(*d, r);
}

void cmd_blendcopy(Engine& e, ScriptContext& c, CommandArgs& a) {
    const int32_t src = a.integer(0);
    const int32_t sx = a.integer(1);
    const int32_t sy = a.integer(2);
    const int32_t dst = a.integer(3);
    const int32_t dx = a.integer(4);
    const int32_t dy = a.integer(5);
    const int32_t w = a.integer(6);
    const int32_t h = a.integer(7);
    const int32_t rate = a.integer(8);
    // The source is blended as it stands: pictures still loading into it
    // are not waited for.
    Frame* s = validate_frame(e.screen_view, c, src, "blendcopy(sour)");
    if (!s) return;
    Frame* d = ready_frame(e.screen_view, c, dst, "blendcopy(dist)");
    if (!d) return;
    TouchReport r;
    // The destination is both the output and the first blend input, so the source is mixed into
    // what the destination already shows.
    blend_copy({*d, dx, dy}, {*d, dx, dy}, {*s, sx, sy}, {w, h}, rate, &r);
    mark_touched(*d, r);
}

// zcopy and hzcopy share their arguments.
template <bool Smooth>
void cmd_scaled(Engine& e, ScriptContext& c, CommandArgs& a) {
    const int32_t src = a.integer(0);
    const int32_t sx = a.integer(1);
    const int32_t sy = a.integer(2);
    const int32_t sw = a.integer(3);
    const int32_t sh = a.integer(4);
    const int32_t dst = a.integer(5);
    const int32_t dx = a.integer(6);
    const int32_t dy = a.integer(7);
    const int32_t dw = a.integer(8);
    const int32_t dh = a.integer(9);
    FramesForDrawing frames(e.screen_view, c);
    Frame* s = frames.use(src, Smooth ? "hzcopy(sour)" : "zcopy(sour)");
    if (!s) return;
    Frame* d = frames.use(dst, Smooth ? "hzcopy(dest)" : "zcopy(dest)");
    if (!d) return;
    frames.ready();
    TouchReport r;
    if (Smooth) {
        smooth_zoom_copy({*d, dx, dy}, {dw, dh}, {*s, sx, sy}, {sw, sh}, e.frames.tables, &r);
    } else {
        zoom_copy({*d, dx, dy}, {dw, dh}, {*s, sx, sy}, {sw, sh}, &r);
    }
    mark_touched(*d, r);
}

// Arguments: source and position, destination and position, w, h, then cell and mode, both passed
// unchanged to mosaic_copy.
void cmd_mozcopy(Engine& e, ScriptContext& c, CommandArgs& a) {
    const int32_t src = a.integer(0);
    const int32_t sx = a.integer(1);
    const int32_t sy = a.integer(2);
    const int32_t dst = a.integer(3);
    const int32_t dx = a.integer(4);
    const int32_t dy = a.integer(5);
    const int32_t w = a.integer(6);
    const int32_t h = a.integer(7);
    const int32_t cell = a.integer(8);
    const int32_t mode = a.integer(9);
    FramesForDrawing frames(e.screen_view, c);
    Frame* s = frames.use(src, "mozcopy(sour)");
    if (!s) return;
    Frame* d = frames.use(dst, "mozcopy(dest)");
    if (!d) return;
    frames.ready();
    TouchReport r;
    mosaic_copy({*d, dx, dy}, {*s, sx, sy}, {w, h}, cell, mode, &r);
    mark_touched(*d, r);
}

// gcopy and ncopy: src, sx, sy, dst, dx, dy, w, h (and the tint for gcopy).
template <bool Grey>
void cmd_tinted(Engine& e, ScriptContext& c, CommandArgs& a) {
    const int32_t src = a.integer(0);
    const int32_t sx = a.integer(1);
    const int32_t sy = a.integer(2);
    const int32_t dst = a.integer(3);
    const int32_t dx = a.integer(4);
    const int32_t dy = a.integer(5);
    const int32_t w = a.integer(6);
    const int32_t h = a.integer(7);
    // Only gcopy reads a ninth argument; ncopy passes no tint.
    const int32_t tint = Grey ? a.integer(8) : 0;
    FramesForDrawing frames(e.screen_view, c);
    Frame* s = frames.use(src, Grey ? "gcopy(sour)" : "ncopy(sour)");
    if (!s) return;
    Frame* d = frames.use(dst, Grey ? "gcopy(dist)" : "ncopy(dist)");
    if (!d) return;
    frames.ready();
    TouchReport r;
    if (Grey) {
        grey_copy({*d, dx, dy}, {*s, sx, sy}, {w, h}, uint32_t(tint), &r);
    } else {
        negative_copy({*d, dx, dy}, {*s, sx, sy}, {w, h}, &r);
    }
    mark_touched(*d, r);
}

void cmd_acmcopy(Engine& e, ScriptContext& c, CommandArgs& a) {
    const int32_t src1 = a.integer(0);
    const int32_t x1 = a.integer(1);
    const int32_t y1 = a.integer(2);
    const int32_t src2 = a.integer(3);
    const int32_t x2 = a.integer(4);
    const int32_t y2 = a.integer(5);
    const int32_t mask = a.integer(6);
    const int32_t mx = a.integer(7);
    const int32_t my = a.integer(8);
    const int32_t dst = a.integer(9);
    const int32_t dx = a.integer(10);
    const int32_t dy = a.integer(11);
    const int32_t w = a.integer(12);
    const int32_t h = a.integer(13);
    const int32_t p1 = a.integer(14);
    const int32_t p2 = a.integer(15);
    const int32_t p3 = a.integer(16);
    FramesForDrawing frames(e.screen_view, c);
    Frame* s1 = frames.use(src1, "acmcopy(sour1)");
    if (!s1) return;
    Frame* s2 = frames.use(src2, "acmcopy(sour2)");
    if (!s2) return;
    Frame* d = frames.use(dst, "acmcopy(dest)");
    if (!d) return;
    // The mask is checked too: a number naming no frame is a fatal error
    // instead of a read through nothing.
    Frame* m = frames.use(mask, "acmcopy(mask)");
    if (!m) return;
    frames.ready();
    TouchReport r;
    // The last three arguments go to acm_copy as one group.
    acm_copy({*d, dx, dy}, {*s1, x1, y1}, {*s2, x2, y2}, {*m, mx, my}, {w, h}, {p1, p2, p3}, &r);
    mark_touched(*d, r);
}

// Arguments: source, map frame, destination, each with a position, then w, h and the scale passed
// to displace_copy.
void cmd_modcopy(Engine& e, ScriptContext& c, CommandArgs& a) {
    const int32_t src = a.integer(0);
    const int32_t sx = a.integer(1);
    const int32_t sy = a.integer(2);
    const int32_t map = a.integer(3);
    const int32_t mx = a.integer(4);
    const int32_t my = a.integer(5);
    const int32_t dst = a.integer(6);
    const int32_t dx = a.integer(7);
    const int32_t dy = a.integer(8);
    const int32_t w = a.integer(9);
    const int32_t h = a.integer(10);
    const int32_t scale = a.integer(11);
    FramesForDrawing frames(e.screen_view, c);
    Frame* s = frames.use(src, "modcopy(sour1)");
    if (!s) return;
    Frame* m = frames.use(map, "modcopy(sour2)");
    if (!m) return;
    Frame* d = frames.use(dst, "modcopy(dest)");
    if (!d) return;
    frames.ready();
    TouchReport r;
    displace_copy({*d, dx, dy}, {*s, sx, sy}, {*m, mx, my}, {w, h}, scale, &r);
    mark_touched(*d, r);
}

void cmd_hqcopy(Engine& e, ScriptContext& c, CommandArgs& a) {
    const int32_t src = a.integer(0);
    // The source position is read as reals, so the copy can start between pixels.
    const float sx = a.real(1), sy = a.real(2);
    const int32_t dst = a.integer(3);
    const int32_t dx = a.integer(4);
    const int32_t dy = a.integer(5);
    const int32_t w = a.integer(6);
    const int32_t h = a.integer(7);
    // The ninth argument is a real passed unchanged to subpixel_copy.
    const float param = a.real(8);
    FramesForDrawing frames(e.screen_view, c);
    Frame* s = frames.use(src, "hqcopy(sour)");
    if (!s) return;
    Frame* d = frames.use(dst, "hqcopy(dist)");
    if (!d) return;
    frames.ready();
    TouchReport r;
    subpixel_copy({*d, dx, dy}, *s, {sx, sy}, {w, h}, param, &r);
    mark_touched(*d, r);
}

// Arguments: two sources and a destination, each with a position, then w, h and the amount for
// dodge_copy.
void cmd_pscopydiv(Engine& e, ScriptContext& c, CommandArgs& a) {
    const int32_t src1 = a.integer(0);
    const int32_t x1 = a.integer(1);
    const int32_t y1 = a.integer(2);
    const int32_t src2 = a.integer(3);
    const int32_t x2 = a.integer(4);
    const int32_t y2 = a.integer(5);
    const int32_t dst = a.integer(6);
    const int32_t dx = a.integer(7);
    const int32_t dy = a.integer(8);
    const int32_t w = a.integer(9);
    const int32_t h = a.integer(10);
    const int32_t amount = a.integer(11);
    FramesForDrawing frames(e.screen_view, c);
    Frame* s1 = frames.use(src1, "pscopydiv(sour1)");
    if (!s1) return;
    Frame* s2 = frames.use(src2, "pscopydiv(sour2)");
    if (!s2) return;
    Frame* d = frames.use(dst, "pscopydiv(dest)");
    if (!d) return;
    frames.ready();
    TouchReport r;
    dodge_copy({*d, dx, dy}, {*s1, x1, y1}, {*s2, x2, y2}, {w, h}, amount, &r);
    mark_touched(*d, r);
}

void cmd_copyrot(Engine& e, ScriptContext& c, CommandArgs& a) {
    const int32_t src = a.integer(0);
    // Four reals after the source frame go to rotate_copy as the pairs (a1, b2) and (c3, d4); the
    // angle is the real eleventh argument.
    const float a1 = a.real(1), b2 = a.real(2), c3 = a.real(3), d4 = a.real(4);
    const int32_t dst = a.integer(5);
    const int32_t dx = a.integer(6);
    const int32_t dy = a.integer(7);
    const int32_t w = a.integer(8);
    const int32_t h = a.integer(9);
    const float angle = a.real(10);
    FramesForDrawing frames(e.screen_view, c);
    Frame* s = frames.use(src, "copyrot(sour)");
    if (!s) return;
    Frame* d = frames.use(dst, "copyrot(dest)");
    if (!d) return;
    frames.ready();
    TouchReport r;
    rotate_copy({*d, dx, dy}, {w, h}, *s, {a1, b2}, {c3, d4}, angle, &r);
    mark_touched(*d, r);
}

void cmd_copytrans(Engine& e, ScriptContext& c, CommandArgs& a) {
    // The source frame and its triangle, then the destination's.
    float sv[6], dv[6];
    const int32_t src = a.integer(0);
    // Arguments 1 to 6 and 8 to 13 are read as x, y pairs of the three corners.
    for (int k = 0; k < 6; ++k) sv[k] = a.real(1 + k);
    const int32_t dst = a.integer(7);
    for (int k = 0; k < 6; ++k) dv[k] = a.real(8 + k);
    FramesForDrawing frames(e.screen_view, c);
    Frame* s = frames.use(src, "copytrans(sour)");
    if (!s) return;
    Frame* d = frames.use(dst, "copytrans(dest)");
    if (!d) return;
    frames.ready();
    TouchReport r;
    triangle_copy(*d, {{dv[0], dv[1]}, {dv[2], dv[3]}, {dv[4], dv[5]}}, *s,
                  {{sv[0], sv[1]}, {sv[2], sv[3]}, {sv[4], sv[5]}}, &r);
    mark_touched(*d, r);
}

// Arguments: source, its two integer corner points, destination, then eight reals forming four x,
// y points in the destination.
void cmd_copytrape(Engine& e, ScriptContext& c, CommandArgs& a) {
    const int32_t src = a.integer(0);
    const int32_t sx1 = a.integer(1);
    const int32_t sy1 = a.integer(2);
    const int32_t sx2 = a.integer(3);
    const int32_t sy2 = a.integer(4);
    const int32_t dst = a.integer(5);
    float v[8];
    for (int k = 0; k < 8; ++k) v[k] = a.real(6 + k);
    FramesForDrawing frames(e.screen_view, c);
    Frame* s = frames.use(src, "copytrape(sour)");
    if (!s) return;
    Frame* d = frames.use(dst, "copytrape(dest)");
    if (!d) return;
    frames.ready();
    TouchReport r;
    trapezoid_copy(*d, {{v[0], v[1]}, {v[2], v[3]}, {v[4], v[5]}, {v[6], v[7]}}, *s, {sx1, sy1},
                   {sx2, sy2}, &r);
    mark_touched(*d, r);
}

// An array element as a table value: integers as they are, reals truncated.
int32_t element_int(const Value* v) {
    if (v == nullptr) return 0;
    if (v->type == VT_INT) return v->i;
    // The bound 2147483520 is the largest float below 2^31, so truncation stays inside int32_t.
    // NaN, infinities and larger reals give 0, as does any other type.
    if (v->type == VT_REAL && std::isfinite(v->f) && std::fabs(v->f) < 2147483520.0f) {
        return int32_t(v->f);
    }
    return 0;
}

void cmd_cnvcopy(Engine& e, ScriptContext& c, CommandArgs& a) {
    const int32_t src = a.integer(0);
    const int32_t sx = a.integer(1);
    const int32_t sy = a.integer(2);
    const int32_t dst = a.integer(3);
    const int32_t dx = a.integer(4);
    const int32_t dy = a.integer(5);
    const int32_t w = a.integer(6);
    const int32_t h = a.integer(7);
    VarBody* body = a.body(8);
    FramesForDrawing frames(e.screen_view, c);
    Frame* s = frames.use(src, "cnvcopy(sour)");
    if (!s) return;
    Frame* d = frames.use(dst, "cnvcopy(dest)");
    if (!d) return;
    // dim1 0 marks a scalar, as empty_body leaves it. The table is checked before ready(), so a
    // bad table ends the command without waiting on the frames.
    if (body->dim1 == 0 || body->slots.size() != 256) {
        script_fatal(e.vm, c, sjis("変換テーブルの要素数が256ではありません"), "cnvcopy");
        return;
    }
    int32_t table[256];
    // An empty slot or a non-number element becomes 0 in the table.
    for (size_t k = 0; k < 256; ++k) table[k] = element_int(body->slots[k]);
    frames.ready();
    TouchReport r;
    table_copy({*d, dx, dy}, {*s, sx, sy}, {w, h}, table, e.frames, &r);
    mark_touched(*d, r);
}

// Arguments: source, two ignored integers, map frame and position, destination and position, w, h.
void cmd_uvcopy(Engine& e, ScriptContext& c, CommandArgs& a) {
    // Arguments 1 and 2 are two integers the command ignores.
    const int32_t src = a.integer(0);
    const int32_t map = a.integer(3);
    const int32_t mx = a.integer(4);
    const int32_t my = a.integer(5);
    const int32_t dst = a.integer(6);
    const int32_t dx = a.integer(7);
    const int32_t dy = a.integer(8);
    const int32_t w = a.integer(9);
    const int32_t h = a.integer(10);
    FramesForDrawing frames(e.screen_view, c);
    Frame* s = frames.use(src, "uvcopy(sour1)");
    if (!s) return;
    Frame* m = frames.use(map, "uvcopy(sour2)");
    if (!m) return;
    Frame* d = frames.use(dst, "uvcopy(dest)");
    if (!d) return;
    frames.ready();
    TouchReport r;
    uv_copy({*d, dx, dy}, *s, {*m, mx, my}, {w, h}, &r);
    mark_touched(*d, r);
}

// Binds command ids to handlers. The templates appear twice: 533 and 546 share cmd_scaled, and 535
// and 538 share cmd_tinted.
constexpr CommandBinding kBlendCommands[] = {
    {525, cmd_shufull},       {526, cmd_shucopy},       {527, cmd_acopy},
    {530, cmd_blendcopy},     {533, cmd_scaled<false>}, {534, cmd_mozcopy},
    {535, cmd_tinted<true>},  {536, cmd_acmcopy},       {537, cmd_modcopy},
    {538, cmd_tinted<false>}, {539, cmd_hqcopy},        {540, cmd_pscopydiv},
    {542, cmd_copyrot},       {543, cmd_copytrans},     {544, cmd_copytrape},
    {545, cmd_cnvcopy},       {546, cmd_scaled<true>},  {551, cmd_uvcopy},
};

}  // namespace

std::span<const CommandBinding> blend_commands() {
    return kBlendCommands;
}

}  // namespace tarv
