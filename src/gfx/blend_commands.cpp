// The frame group's blended, patterned, scaled and transformed copies:
// each handler takes its arguments (last first), validates and waits on its
// frames with the command's labels, draws, and reports the changed points.
#include <cmath>
#include <string>

#include "screen/frame_slots.h"
#include "commands/command_table.h"
#include "commands/legacy_args.h"
#include "common/sjis.h"
#include "engine.h"
#include "gfx/blend_copy.h"
#include "gfx/dissolve.h"
#include "gfx/filter_subpixel.h"
#include "gfx/frame_ops.h"
#include "gfx/mosaic_copy.h"
#include "gfx/rotate_copy.h"
#include "gfx/touch.h"
#include "gfx/transform_copy.h"
#include "gfx/zoom_copy.h"
#include "vm/value.h"
#include "vm/var_store.h"

namespace tarv {
namespace {

int32_t I(Engine& e, ScriptContext& c) {
    return ngetint(e, c);
}
float R(Engine& e, ScriptContext& c) {
    return ngetreal(e, c);
}

// Validates a frame number with its label; null after the fatal report.
Frame* check(Engine& e, ScriptContext& c, int32_t number, const char* label) {
    return validate_frame(e, c, number, label);
}

void wait(Engine& e, Frame* f) {
    wait_frame_idle(e, *f);
}

// Script order is frame, x, y, w, h, colour, low, high. A frame that fails its check ends the
// command after the fatal report, with nothing drawn.
void cmd_shufull(Engine& e, ScriptContext& c) {
    const int32_t high = I(e, c), low = I(e, c), colour = I(e, c), h = I(e, c), w = I(e, c);
    const int32_t y = I(e, c), x = I(e, c), frame = I(e, c);
    Frame* f = check(e, c, frame, "shufull");
    if (!f) return;
    wait(e, f);
    TouchReport r;
    // colour is passed on as its unsigned bit pattern, together with the engine's shared tables.
    dissolve_fill(*f, x, y, w, h, uint32_t(colour), low, high, e.frames.tables, &r);
    mark_touched(*f, r);
}

void cmd_shucopy(Engine& e, ScriptContext& c) {
    const int32_t high = I(e, c), low = I(e, c), h = I(e, c), w = I(e, c), dy = I(e, c);
    const int32_t dx = I(e, c), dst = I(e, c), sy = I(e, c), sx = I(e, c), src = I(e, c);
    // The source is checked before the destination, so when both are bad the source's label is the
    // one reported. Both frames are waited on before drawing.
    Frame* s = check(e, c, src, "shucopy(sour)");
    if (!s) return;
    Frame* d = check(e, c, dst, "shucopy(dest)");
    if (!d) return;
    wait(e, s);
    wait(e, d);
    TouchReport r;
    dissolve_copy(*d, dx, dy, *s, sx, sy, w, h, low, high, e.frames.tables, &r);
    mark_touched(*d, r);
}

// Three frames are checked and waited on in script order: first source, second source, then
// destination. rate goes to blend_copy unchanged.
void cmd_acopy(Engine& e, ScriptContext& c) {
    const int32_t rate = I(e, c), h = I(e, c), w = I(e, c), dy = I(e, c), dx = I(e, c);
    const int32_t dst = I(e, c), by = I(e, c), bx = I(e, c), srcb = I(e, c), ay = I(e, c);
    const int32_t ax = I(e, c), srca = I(e, c);
    Frame* a = check(e, c, srca, "acopy(sour1)");
    if (!a) return;
    Frame* b = check(e, c, srcb, "acopy(sour2)");
    if (!b) return;
    Frame* d = check(e, c, dst, "acopy(dest)");
    if (!d) return;
    wait(e, a);
    wait(e, b);
    wait(e, d);
    TouchReport r;
    blend_copy(*d, dx, dy, *a, ax, ay, *b, bx, by, w, h, rate, &r);
    mark_touched(*d, r);
}

void cmd_blendcopy(Engine& e, ScriptContext& c) {
    const int32_t rate = I(e, c), h = I(e, c), w = I(e, c), dy = I(e, c), dx = I(e, c);
    const int32_t dst = I(e, c), sy = I(e, c), sx = I(e, c), src = I(e, c);
    Frame* s = check(e, c, src, "blendcopy(sour)");
    if (!s) return;
    Frame* d = check(e, c, dst, "blendcopy(dist)");
    if (!d) return;
    wait(e, d);
    TouchReport r;
    // The destination rectangle is passed again as the first source, so the result mixes the
    // pixels already there with the source by rate.
    blend_copy(*d, dx, dy, *d, dx, dy, *s, sx, sy, w, h, rate, &r);
    mark_touched(*d, r);
}

// zcopy and hzcopy share their arguments.
template <bool Smooth>
void cmd_scaled(Engine& e, ScriptContext& c) {
    const int32_t dh = I(e, c), dw = I(e, c), dy = I(e, c), dx = I(e, c), dst = I(e, c);
    const int32_t sh = I(e, c), sw = I(e, c), sy = I(e, c), sx = I(e, c), src = I(e, c);
    // Smooth is fixed per instantiation and picks both the labels and the drawing function; only
    // the smooth one is given the engine's tables.
    Frame* s = check(e, c, src, Smooth ? "hzcopy(sour)" : "zcopy(sour)");
    if (!s) return;
    Frame* d = check(e, c, dst, Smooth ? "hzcopy(dest)" : "zcopy(dest)");
    if (!d) return;
    wait(e, s);
    wait(e, d);
    TouchReport r;
    if (Smooth) {
        smooth_zoom_copy(*d, dx, dy, dw, dh, *s, sx, sy, sw, sh, e.frames.tables, &r);
    } else {
        zoom_copy(*d, dx, dy, dw, dh, *s, sx, sy, sw, sh, &r);
    }
    mark_touched(*d, r);
}

void cmd_mozcopy(Engine& e, ScriptContext& c) {
    const int32_t mode = I(e, c), cell = I(e, c), h = I(e, c), w = I(e, c), dy = I(e, c);
    const int32_t dx = I(e, c), dst = I(e, c), sy = I(e, c), sx = I(e, c), src = I(e, c);
    Frame* s = check(e, c, src, "mozcopy(sour)");
    if (!s) return;
    Frame* d = check(e, c, dst, "mozcopy(dest)");
    if (!d) return;
    wait(e, s);
    wait(e, d);
    TouchReport r;
    mosaic_copy(*d, dx, dy, *s, sx, sy, w, h, cell, mode, &r);
    mark_touched(*d, r);
}

// gcopy and ncopy: src, sx, sy, dst, dx, dy, w, h (and the tint for gcopy).
template <bool Grey>
void cmd_tinted(Engine& e, ScriptContext& c) {
    // The tint is the last script argument, so it comes off first, and only for gcopy; ncopy's
    // argument list is one shorter.
    const int32_t tint = Grey ? I(e, c) : 0;
    const int32_t h = I(e, c), w = I(e, c), dy = I(e, c), dx = I(e, c), dst = I(e, c);
    const int32_t sy = I(e, c), sx = I(e, c), src = I(e, c);
    Frame* s = check(e, c, src, Grey ? "gcopy(sour)" : "ncopy(sour)");
    if (!s) return;
    Frame* d = check(e, c, dst, Grey ? "gcopy(dist)" : "ncopy(dist)");
    if (!d) return;
    wait(e, s);
    wait(e, d);
    TouchReport r;
    if (Grey) {
        grey_copy(*d, dx, dy, *s, sx, sy, w, h, uint32_t(tint), &r);
    } else {
        negative_copy(*d, dx, dy, *s, sx, sy, w, h, &r);
    }
    mark_touched(*d, r);
}

void cmd_acmcopy(Engine& e, ScriptContext& c) {
    // These are seventeen integers; in script order they are src1, x1, y1, src2, x2, y2, mask, mx,
    // my, dst, dx, dy, w, h, p1, p2, p3.
    const int32_t p3 = I(e, c), p2 = I(e, c), p1 = I(e, c), h = I(e, c), w = I(e, c);
    const int32_t dy = I(e, c), dx = I(e, c), dst = I(e, c), my = I(e, c), mx = I(e, c);
    const int32_t mask = I(e, c), y2 = I(e, c), x2 = I(e, c), src2 = I(e, c), y1 = I(e, c);
    const int32_t x1 = I(e, c), src1 = I(e, c);
    Frame* s1 = check(e, c, src1, "acmcopy(sour1)");
    if (!s1) return;
    Frame* s2 = check(e, c, src2, "acmcopy(sour2)");
    if (!s2) return;
    Frame* d = check(e, c, dst, "acmcopy(dest)");
    if (!d) return;
    // The mask is checked too: a number naming no frame is a fatal error
    // instead of a read through nothing.
    Frame* m = check(e, c, mask, "acmcopy(mask)");
    if (!m) return;
    // All four frames are waited on before acm_copy reads or writes any of them.
    wait(e, s1);
    wait(e, s2);
    wait(e, d);
    wait(e, m);
    TouchReport r;
    acm_copy(*d, dx, dy, *s1, x1, y1, *s2, x2, y2, *m, mx, my, w, h, p1, p2, p3, &r);
    mark_touched(*d, r);
}

void cmd_modcopy(Engine& e, ScriptContext& c) {
    const int32_t scale = I(e, c), h = I(e, c), w = I(e, c), dy = I(e, c), dx = I(e, c);
    const int32_t dst = I(e, c), my = I(e, c), mx = I(e, c), map = I(e, c), sy = I(e, c);
    const int32_t sx = I(e, c), src = I(e, c);
    Frame* s = check(e, c, src, "modcopy(sour1)");
    if (!s) return;
    // The map frame carries the sour2 label; scale goes to displace_copy unchanged.
    Frame* m = check(e, c, map, "modcopy(sour2)");
    if (!m) return;
    Frame* d = check(e, c, dst, "modcopy(dest)");
    if (!d) return;
    wait(e, s);
    wait(e, m);
    wait(e, d);
    TouchReport r;
    displace_copy(*d, dx, dy, *s, sx, sy, *m, mx, my, w, h, scale, &r);
    mark_touched(*d, r);
}

void cmd_hqcopy(Engine& e, ScriptContext& c) {
    // param and the source origin are reals read with R, and the rest are integers. Each read
    // takes the next argument from the end as that type.
    const float param = R(e, c);
    const int32_t h = I(e, c), w = I(e, c), dy = I(e, c), dx = I(e, c), dst = I(e, c);
    const float sy = R(e, c), sx = R(e, c);
    const int32_t src = I(e, c);
    Frame* s = check(e, c, src, "hqcopy(sour)");
    if (!s) return;
    Frame* d = check(e, c, dst, "hqcopy(dist)");
    if (!d) return;
    wait(e, s);
    wait(e, d);
    TouchReport r;
    subpixel_copy(*d, dx, dy, *s, sx, sy, w, h, param, &r);
    mark_touched(*d, r);
}

// Script order is src1, x1, y1, src2, x2, y2, dst, dx, dy, w, h, amount.
void cmd_pscopydiv(Engine& e, ScriptContext& c) {
    const int32_t amount = I(e, c), h = I(e, c), w = I(e, c), dy = I(e, c), dx = I(e, c);
    const int32_t dst = I(e, c), y2 = I(e, c), x2 = I(e, c), src2 = I(e, c), y1 = I(e, c);
    const int32_t x1 = I(e, c), src1 = I(e, c);
    Frame* s1 = check(e, c, src1, "pscopydiv(sour1)");
    if (!s1) return;
    Frame* s2 = check(e, c, src2, "pscopydiv(sour2)");
    if (!s2) return;
    Frame* d = check(e, c, dst, "pscopydiv(dest)");
    if (!d) return;
    wait(e, s1);
    wait(e, s2);
    wait(e, d);
    TouchReport r;
    dodge_copy(*d, dx, dy, *s1, x1, y1, *s2, x2, y2, w, h, amount, &r);
    mark_touched(*d, r);
}

void cmd_copyrot(Engine& e, ScriptContext& c) {
    // Script order is src, a1, b2, c3, d4 (reals), dst, dx, dy, w, h, then angle (real).
    const float angle = R(e, c);
    const int32_t h = I(e, c), w = I(e, c), dy = I(e, c), dx = I(e, c), dst = I(e, c);
    const float d4 = R(e, c), c3 = R(e, c), b2 = R(e, c), a1 = R(e, c);
    const int32_t src = I(e, c);
    Frame* s = check(e, c, src, "copyrot(sour)");
    if (!s) return;
    Frame* d = check(e, c, dst, "copyrot(dest)");
    if (!d) return;
    wait(e, s);
    wait(e, d);
    TouchReport r;
    rotate_copy(*d, dx, dy, w, h, *s, a1, b2, c3, d4, angle, &r);
    mark_touched(*d, r);
}

void cmd_copytrans(Engine& e, ScriptContext& c) {
    float dv[6], sv[6];
    // Filling from index 5 down puts the first script value at index 0. The six destination reals
    // follow dst in the script, and the six source reals come between src and dst.
    for (int k = 5; k >= 0; --k) dv[k] = R(e, c);
    const int32_t dst = I(e, c);
    for (int k = 5; k >= 0; --k) sv[k] = R(e, c);
    const int32_t src = I(e, c);
    Frame* s = check(e, c, src, "copytrans(sour)");
    if (!s) return;
    Frame* d = check(e, c, dst, "copytrans(dest)");
    if (!d) return;
    wait(e, s);
    wait(e, d);
    TouchReport r;
    triangle_copy(*s, sv[0], sv[1], sv[2], sv[3], sv[4], sv[5], *d, dv[0], dv[1], dv[2], dv[3],
                  dv[4], dv[5], &r);
    mark_touched(*d, r);
}

void cmd_copytrape(Engine& e, ScriptContext& c) {
    float v[8];
    // The same reverse fill applies here: v[0] holds the first of the eight reals that follow dst
    // in the script. The source is given by two integer corners.
    for (int k = 7; k >= 0; --k) v[k] = R(e, c);
    const int32_t dst = I(e, c), sy2 = I(e, c), sx2 = I(e, c), sy1 = I(e, c), sx1 = I(e, c);
    const int32_t src = I(e, c);
    Frame* s = check(e, c, src, "copytrape(sour)");
    if (!s) return;
    Frame* d = check(e, c, dst, "copytrape(dest)");
    if (!d) return;
    wait(e, s);
    wait(e, d);
    TouchReport r;
    trapezoid_copy(*d, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], *s, sx1, sy1, sx2, sy2, &r);
    mark_touched(*d, r);
}

// An array element as a table value: integers as they are, reals truncated.
int32_t element_int(const Value* v) {
    // For example, 3.9 gives 3 and -3.9 gives -3. NaN, infinities, reals beyond the bound and any
    // other value type give 0; the bound keeps the conversion inside int32 range.
    if (v == nullptr) return 0;
    if (v->type == VT_INT) return v->i;
    if (v->type == VT_REAL && std::isfinite(v->f) && std::fabs(v->f) < 2147483520.0f) {
        return int32_t(v->f);
    }
    return 0;
}

void cmd_cnvcopy(Engine& e, ScriptContext& c) {
    // The array is the last argument, so it is taken first. A missing array still lets the other
    // arguments be read before the command returns.
    VarBody* body = ngetbody(e, c);
    const int32_t h = I(e, c), w = I(e, c), dy = I(e, c), dx = I(e, c), dst = I(e, c);
    const int32_t sy = I(e, c), sx = I(e, c), src = I(e, c);
    if (!body) return;
    Frame* s = check(e, c, src, "cnvcopy(sour)");
    if (!s) return;
    Frame* d = check(e, c, dst, "cnvcopy(dest)");
    if (!d) return;
    // The table must have exactly 256 slots and a nonzero first dimension; otherwise a fatal error
    // is reported and nothing is drawn.
    if (body->dim1 == 0 || body->slots.size() != 256) {
        script_fatal(e, c, sjis("変換テーブルの要素数が256ではありません"), "cnvcopy");
        return;
    }
    int32_t table[256];
    // Each slot becomes an integer through element_int, so an empty slot gives 0.
    for (size_t k = 0; k < 256; ++k) table[k] = element_int(body->slots[k]);
    wait(e, s);
    wait(e, d);
    TouchReport r;
    table_copy(*d, dx, dy, *s, sx, sy, w, h, table, e.frames, &r);
    mark_touched(*d, r);
}

void cmd_uvcopy(Engine& e, ScriptContext& c) {
    const int32_t h = I(e, c), w = I(e, c), dy = I(e, c), dx = I(e, c), dst = I(e, c);
    const int32_t my = I(e, c), mx = I(e, c), map = I(e, c);
    I(e, c);  // two integers the command ignores
    I(e, c);
    const int32_t src = I(e, c);
    Frame* s = check(e, c, src, "uvcopy(sour1)");
    if (!s) return;
    Frame* m = check(e, c, map, "uvcopy(sour2)");
    if (!m) return;
    Frame* d = check(e, c, dst, "uvcopy(dest)");
    if (!d) return;
    wait(e, s);
    wait(e, m);
    wait(e, d);
    TouchReport r;
    // The origin mx, my belongs to the map frame; the source has no origin argument of its own.
    uv_copy(*d, dx, dy, *s, *m, mx, my, w, h, &r);
    mark_touched(*d, r);
}

// Each entry pairs a command number and name with its handler. zcopy and hzcopy share cmd_scaled,
// and gcopy and ncopy share cmd_tinted.
constexpr CommandEntry kBlendCommands[] = {
    {525, "shufull", cmd_shufull},     {526, "shucopy", cmd_shucopy},
    {527, "acopy", cmd_acopy},         {530, "blendcopy", cmd_blendcopy},
    {533, "zcopy", cmd_scaled<false>}, {534, "mozcopy", cmd_mozcopy},
    {535, "gcopy", cmd_tinted<true>},  {536, "acmcopy", cmd_acmcopy},
    {537, "modcopy", cmd_modcopy},     {538, "ncopy", cmd_tinted<false>},
    {539, "hqcopy", cmd_hqcopy},       {540, "pscopydiv", cmd_pscopydiv},
    {542, "copyrot", cmd_copyrot},     {543, "copytrans", cmd_copytrans},
    {544, "copytrape", cmd_copytrape}, {545, "cnvcopy", cmd_cnvcopy},
    {546, "hzcopy", cmd_scaled<true>}, {551, "uvcopy", cmd_uvcopy},
};

}  // namespace

// The span views the static table, so it stays valid for the whole run.
std::span<const CommandEntry> blend_commands() {
    return kBlendCommands;
}

}  // namespace tarv
