// Creating and re-creating the screen record, and the screen metrics of
// `scrinfo`.
#pragma once

namespace tarv {

struct Engine;

// scrinit: creates the screen (or re-creates it at a new size, keeping the
// sprite table). Returns the back-end code 0/1/2, -1 when the record cannot
// be created, -2 when re-creation fails.
int screen_init(Engine& engine, int width, int height, int depth, int sprite_count);

// scrinfo: metrics and window/full-screen requests by code.
int screen_info(Engine& engine, int code);

// Releases the screen image and the sprite table; empties the draw list.
void screen_destroy(Engine& engine);

}  // namespace tarv
