// The browser build's films: the page plays them with its own decoders (the
// video decoder or a video element for the pictures, the audio decoder for
// the sound; see movie_web.js), and the engine asks for what it needs by
// the page's film number. Opening and taking a picture wait (returning to
// the browser) until the page has done it; the rest are plain calls.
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
// Takes picture `number` from the page's decoder, or on a real clock
// the one due by now when that is later; the number shown plus 1, 0 past
// the last picture, or -1 on a real clock when the page's video element
// has not shown it yet.
int tarv_movie_show(int film, int number);
// On a real clock (`on` 1) the pictures are due from the next one shown
// on; 0 leaves them to the caller; -1 starts the clock again as it is.
void tarv_movie_clock(int film, int on);
// The size of the picture last shown, as the page copied it.
void tarv_movie_picture_size(int film, int* size);
// That picture as RGBA bytes, rows top-down, at that size.
void tarv_movie_pixels(int film, uint8_t* rgba);
// Up to `frames` sound frames from frame `from` (44100 a second) as floats,
// the left side then the right; how many there were.
int tarv_movie_sound(int film, int from, int frames, float* left, float* right);
}
