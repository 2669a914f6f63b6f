// The store's record of the latest frame creation: its size and the script
// place that made it ("<script>(line<N>,<pos>)<command>"), which a frame
// information query reports.
#pragma once

#include <cstdint>
#include <string_view>

namespace tarv {

struct FrameStore;
struct ScriptContext;

void record_frame_creation(FrameStore& store, const ScriptContext& ctx, int32_t width,
                           int32_t height, std::string_view command);

}  // namespace tarv
