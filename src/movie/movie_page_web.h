// The browser build's films: the page plays them with its own decoders (a
// video element for the pictures, the audio decoder for the sound; see
// movie_web.js), and the engine asks for what it needs by the page's film
// number. Opening and moving to a picture wait (returning to the browser)
// until the page has done it; the rest are plain calls.
#pragma once

#include <cstdint>

extern "C" {
// Opens the film in `bytes`; its number, or 0 when neither its picture nor
// its sound decodes. `info`: has picture, has sound, width, height, frame
// rate in thousandths.
int tarv_movie_open(const uint8_t* bytes, int size, int* info);
// The same `info` of an open film.
void tarv_movie_info(int film, int* info);
void tarv_movie_retain(int film);
void tarv_movie_release(int film);
// Shows picture `number` in the page's video element; 0 past the last one.
int tarv_movie_show(int film, int number);
// The picture on show scaled to width x height, as RGBA bytes.
void tarv_movie_pixels(int film, uint8_t* rgba, int width, int height);
// Up to `frames` sound frames from frame `from` (44100 a second) as floats,
// the left side then the right; how many there were.
int tarv_movie_sound(int film, int from, int frames, float* left, float* right);
}
