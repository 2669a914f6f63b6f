// Choosing the display back-end at start-up: `software` stands for the
// engine's GDI and DirectDraw paths, `gpu` for its Direct3D9 path. Frames
// then know whether they live on the device as textures, and the chosen
// back-end hears of frames whose pixels go away.
#pragma once

namespace tarv {

struct ScreenView;

void display_select(const ScreenView& view, bool use_directx, bool use_direct3d);

}  // namespace tarv
