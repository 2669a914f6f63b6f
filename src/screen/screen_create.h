// Creating and re-creating the screen record, and the screen metrics of
// `scrinfo`. The window and full-screen side of both is screen_mode.h's.
#pragma once

namespace tarv {

struct ScreenView;
struct ScreenState;

// scrinit: back to window mode, then the screen created (or re-created at
// a new size, keeping the sprite table), the settings' full-screen choice
// applied the first time, and the picture re-centred. Returns the back-end
// code 0/1/2, -1 when the record cannot be created, -2 when re-creation
// fails.
int screen_init(const ScreenView& view, int width, int height, int depth, int sprite_count);

// scrinfo: metrics and window/full-screen requests by code.
int screen_info(const ScreenView& view, int code);

// The screen record and its sprite table made for the first time; false
// when they cannot be had.
bool screen_create(ScreenState& s, int width, int height, int depth, int sprite_count);
// A new screen image of width x height in place of the old one; false
// (the old one kept) when it cannot be had.
bool screen_image_replace(ScreenState& s, int width, int height);
// 0 without DirectX, 1 DirectDraw, 2 Direct3D9: the back-end scripts see.
int backend_code(const ScreenState& s);

// Releases the screen image and the sprite table; empties the draw list.
void screen_destroy(ScreenState& s);

}  // namespace tarv
