#include "commands/creation_site.h"

#include <cstdio>
#include <string>

#include "gfx/frame_store.h"
#include "vm/context.h"

namespace tarv {
namespace {

// The record keeps at most this many bytes of the site text.
constexpr size_t kCreationSiteBytes = 1023;

}  // namespace

void record_frame_creation(FrameStore& store, const ScriptContext& ctx, int32_t width,
                           int32_t height, std::string_view command) {
    store.last_width = width;
    store.last_height = height;
    char line[64];
    std::snprintf(line, sizeof line, "(line%d,%d)", ctx.line, ctx.code.pc);
    std::string site = ctx.name.value_or(std::string()) + line;
    site += command;
    if (site.size() > kCreationSiteBytes) site.resize(kCreationSiteBytes);
    store.last_creation_site = std::move(site);
}

}  // namespace tarv
