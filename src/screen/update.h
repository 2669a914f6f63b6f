// The per-frame screen update: pull what was drawn into frames, recompose
// the dirty rectangle from the draw list and present it through the
// back-end.
#pragma once

namespace tarv {

struct ScreenView;

// Called by the main loop once per pass and by the window's repaint.
void update_screen(const ScreenView& view);

// The window needs repainting (expose, activation): whole screen dirty and
// an update requested.
void request_repaint(const ScreenView& view);

}  // namespace tarv
