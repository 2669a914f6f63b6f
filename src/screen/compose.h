// Composition of the draw list: in software into the screen image (only the
// dirty rectangle), or on the GPU device as textured quads.
#pragma once

namespace tarv {

struct Engine;

enum class ComposeResult { present, nothing, link_loop };

ComposeResult compose_software(Engine& engine);
ComposeResult compose_gpu(Engine& engine);

}  // namespace tarv
