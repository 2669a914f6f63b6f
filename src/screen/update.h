// The per-frame screen update: pull what was drawn into frames, recompose
// the dirty rectangle from the draw list and present it through the
// back-end.
#pragma once

namespace tarv {

struct Engine;

// Called by the main loop once per pass and by the window's repaint.
void update_screen(Engine& engine);

// The window needs repainting (expose, activation): whole screen dirty and
// an update requested.
void request_repaint(Engine& engine);

}  // namespace tarv
